/*
 * Turns service records, chat messages and the engine log into what the screens show or send,
 * keeping no state between calls. Fields are checked for presence or kind before use, so a missing
 * one becomes a null value or false. For support, forSupport first rewrites the log, logExcerpt
 * then shortens it, and supportMessage joins the two and adds the prefix.
 */
#include "page_display.h"

#include "page_texts.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tamrik {

QString fmtCode(const QString& code) {
    // "12345678" becomes "1234 5678"; a code of 7 or 9 characters is returned as it came.
    if (code.size() != 8)
        return code;
    return code.left(4) + u' ' + code.right(4);
}

DevicesDisplay devicesDisplay(const Info& info) {
    DevicesDisplay display;
    for (const Json& login : info.logins()) {
        DeviceRow row;
        // A const Json must not be indexed by a missing key, so contains is asked first and null
        // stands in.
        row.name = Info::text(login.contains("name") ? login["name"] : Json());
        row.login = Info::text(login.contains("login") ? login["login"] : Json());
        // Only a JSON true counts: a 1 or the string "true" leaves the row unmarked.
        const bool current = login.contains("current") && login["current"].is_boolean() &&
                             login["current"].get<bool>();
        row.thisDevice = current;
        row.heading = current ? pageText::thisDevice.arg(row.name) : row.name;
        display.rows.push_back(std::move(row));
    }
    display.cisco = info.cisco();
    display.canAdd = info.canAdd();
    if (info.unreadable("logins")) {
        display.listNote = pageText::devicesUnreadable;
        // Room for one more is not known unless the service says so itself.
        const auto said = info.data().find("can_add");
        display.canAdd = said != info.data().end() && said->is_boolean() && said->get<bool>();
    }
    const qint64 price = info.extraPrice();
    // Zero and negative prices both give the plain label and, below, no price line.
    display.addLabel =
        price < 1 ? pageText::addDevice
                  : pageText::addDeviceFor.arg(price);
    if (price > 0)
        display.priceLine = pageText::price.arg(price);
    return display;
}

QString linkIn(const QString& text) {
    // An address runs to the next space or quote; a sentence's closing marks are not part
    // of it.
    static const QRegularExpression address(
        QStringLiteral("https?://[^\\s<>\"'«»]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closing(QStringLiteral("[.,;:!?)\\]}]+$"));
    const QRegularExpressionMatch m = address.match(text);
    if (!m.hasMatch())
        return {};
    QString found = m.captured(0);
    // All closing marks at the end go at once: a match ending in "page)." ends in "page".
    found.remove(closing);
    // Checked after the trimming, which may leave a bare scheme with no host; that gives "".
    const QUrl url(found, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return found;
}

std::vector<Bubble> bubbles(const std::vector<Json>& messages) {
    std::vector<Bubble> out;
    out.reserve(messages.size());
    for (const Json& m : messages) {
        const auto from = m.find("from");
        const bool fromUser =
            from != m.end() && from->is_string() && from->get<std::string>() == "me";
        out.push_back({Info::text(m.contains("text") ? m["text"] : Json()), fromUser});
    }
    return out;
}

QString logExcerpt(const QString& log) {
    // Empty lines are kept, so without any marked line they count towards the 15, including the
    // empty piece after a final newline.
    const QStringList pieces = log.split(u'\n', Qt::KeepEmptyParts);
    QStringList kept;
    for (const QString& p : pieces)
        if (p.contains(u"ERROR") || p.contains(u"WARN") || p.contains(u"FATAL"))
            kept << p;
    if (kept.isEmpty())
        kept = pieces;
    // With 40 lines kept this starts at index 25; with 10 the difference is negative, and qMax
    // makes it 0.
    QString text = kept.mid(qMax<qsizetype>(0, kept.size() - 15)).join(u'\n');
    if (text.size() > 950) {
        // Keeps the end, where the latest lines are; the size counts UTF-16 units, hence the
        // surrogate check.
        text = text.right(950);
        // A cut through a character outside the basic plane would leave half of it.
        if (text.front().isLowSurrogate())
            text.remove(0, 1);
    }
    return text;
}

} // namespace tamrik

namespace tamrik {

QString forSupport(const QString& log, const QString& homeFolder) {
    QString text = log;
    const QString home = QDir::cleanPath(homeFolder);
    // An empty path or a bare "/" names no folder worth hiding and would match in unrelated
    // places.
    if (home.size() > 1) {
        // The folder itself, in either separator, but never the start of a longer name.
#ifdef Q_OS_WIN
        const auto cs = QRegularExpression::CaseInsensitiveOption;
#else
        const auto cs = QRegularExpression::NoPatternOption;
#endif
        for (const QString& form : {home, QDir::toNativeSeparators(home)}) {
            // The lookahead demands that the name ends here: with the home "/home/u", "/home/u/x"
            // becomes "~/x" but "/home/u2" stays.
            const QRegularExpression at(QRegularExpression::escape(form) +
                                            QStringLiteral(R"((?=[/\\]|$|[^\w.\-]))"),
                                        cs);
            text.replace(at, QStringLiteral("~"));
        }
    }
    // scheme://[user@]host[:port] and whatever follows up to a blank or a bracket.
    static const QRegularExpression address(
        QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*://)([^\s/?#\[\]<>"']*)[^\s\[\]<>"']*)"));
    QString out;
    qsizetype from = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString host = m.captured(2);
        // "u:p@h:443" becomes "h:443". Without an "@" lastIndexOf gives -1, so the cut starts at 0
        // and keeps the whole host.
        host = host.mid(host.lastIndexOf(u'@') + 1); // a user and password never go
        // Copies the text between the previous address and this one; the path and query are left
        // out because from then moves past the whole match.
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += m.captured(1) + host;
        from = m.capturedEnd();
    }
    // The rest after the last address, or the whole text when there was none.
    out += QStringView(text).mid(from);
    return out;
}

QString supportMessage(const QString& log, const QString& homeFolder) {
    // The log is rewritten before it is cut: a cut first could remove an address's scheme, and the
    // remainder would no longer be recognised.
    const QString excerpt = logExcerpt(forSupport(log, homeFolder));
    // A blank excerpt gives "" without the prefix, so callers can test isEmpty to learn that there
    // is nothing to send.
    return excerpt.trimmed().isEmpty() ? QString() : pageText::logPrefix + excerpt;
}

} // namespace tamrik
