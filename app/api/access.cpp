#include "api/access.h"

#include <QUrl>

namespace tamrik {

namespace {

// A query component: space as "+", every byte but letters, digits and "-._~" as %XX.
QString encodeComponent(const QString& text) {
    QByteArray out = QUrl::toPercentEncoding(text);
    out.replace("%20", "+");
    return QString::fromLatin1(out);
}

QString decodeComponent(QByteArray text) {
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

// The token as one path segment. A token the service hands out needs no encoding and
// stands as it is; one with "/", "?" or "#" can then never point a request (which carries
// the token) at another path of the service. Dot tokens never get here: parse refuses them.
QString encodeSegment(const QString& token) {
    return QString::fromLatin1(QUrl::toPercentEncoding(token));
}

} // namespace

std::optional<Access> Access::parse(const QString& link) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    // Segments are split before decoding, so an encoded "/" stays inside the token.
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (!path.startsWith('/'))
        return std::nullopt;
    const QList<QByteArray> segments = path.mid(1).split('/');
    if (segments.size() != 2 || segments[0] != "sub")
        return std::nullopt;
    Access a;
    a.token = QUrl::fromPercentEncoding(segments[1]);
    // "/sub/" names no account, and "." or ".." would be read back as a dot segment by any
    // address parser, however encoded, moving the token-carrying request to another path.
    if (a.token.isEmpty() || a.token == u"." || a.token == u"..")
        return std::nullopt;
    QString host = url.host();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    a.origin = QStringLiteral("https://") + host;
    if (url.port() != -1 && url.port() != 443)
        a.origin += u':' + QString::number(url.port());
    if (url.hasQuery()) {
        // The last "d" wins, "+" reads as a space.
        for (const QByteArray& pair : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
            const qsizetype eq = pair.indexOf('=');
            const QByteArray key = eq >= 0 ? pair.left(eq) : pair;
            if (decodeComponent(key) == u"d")
                a.deviceId = eq >= 0 ? decodeComponent(pair.mid(eq + 1)) : QString();
        }
    }
    return a;
}

QString Access::url() const {
    QString link = origin + QStringLiteral("/sub/") + encodeSegment(token);
    if (!deviceId.isEmpty())
        link += QStringLiteral("?d=") + encodeComponent(deviceId);
    return link;
}

QString Access::operationUrlWithoutQuery(const QString& path) const {
    return origin + QStringLiteral("/app/") + path + u'/' + encodeSegment(token);
}

QString Access::operationUrl(const QString& path, const QList<QPair<QString, QString>>& extra) const {
    QList<QPair<QString, QString>> query;
    auto put = [&query](const QString& key, const QString& value) {
        for (auto& entry : query)
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        query.append({key, value});
    };
    if (!deviceId.isEmpty())
        put(QStringLiteral("d"), deviceId);
    for (const auto& [key, value] : extra)
        put(key, value);
    QString address = operationUrlWithoutQuery(path);
    for (qsizetype i = 0; i < query.size(); ++i)
        address += (i == 0 ? u'?' : u'&') + encodeComponent(query[i].first) + u'=' +
                   encodeComponent(query[i].second);
    return address;
}

} // namespace tamrik
