#include "page_display.h"

#include "page_texts.h"

#include <QStringList>

namespace tamrik {

QString fmtCode(const QString& code) {
    if (code.size() != 8)
        return code;
    return code.left(4) + u' ' + code.right(4);
}

DevicesDisplay devicesDisplay(const Info& info) {
    DevicesDisplay display;
    for (const Json& login : info.logins()) {
        DeviceRow row;
        row.name = Info::text(login.contains("name") ? login["name"] : Json());
        row.login = Info::text(login.contains("login") ? login["login"] : Json());
        const bool current = login.contains("current") && login["current"].is_boolean() &&
                             login["current"].get<bool>();
        row.thisDevice = current;
        row.heading = current ? pageText::thisDevice.arg(row.name) : row.name;
        display.rows.push_back(std::move(row));
    }
    display.cisco = info.cisco();
    display.canAdd = info.canAdd();
    const qint64 price = info.extraPrice();
    display.addLabel =
        price < 1 ? pageText::addDevice
                  : pageText::addDeviceFor.arg(price);
    if (price > 0)
        display.priceLine = pageText::price.arg(price);
    return display;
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
    const QStringList pieces = log.split(u'\n', Qt::KeepEmptyParts);
    QStringList kept;
    for (const QString& p : pieces)
        if (p.contains(u"ERROR") || p.contains(u"WARN") || p.contains(u"FATAL"))
            kept << p;
    if (kept.isEmpty())
        kept = pieces;
    QString text = kept.mid(qMax<qsizetype>(0, kept.size() - 15)).join(u'\n');
    if (text.size() > 950) {
        text = text.right(950);
        // A cut through a character outside the basic plane would leave half of it.
        if (text.front().isLowSurrogate())
            text.remove(0, 1);
    }
    return text;
}

} // namespace tamrik
