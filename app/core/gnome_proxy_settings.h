#pragma once

#include "proxy_settings.h"

#include <QMap>

namespace tamrik {

// GNOME's proxy setting (org.gnome.system.proxy and its http and https parts), which
// GNOME's own programs and most browsers on Linux follow, read and written through
// "gsettings". A value is saved exactly as "gsettings get" prints it ('manual', 8080,
// ['localhost']), which "gsettings set" takes back unchanged; an absent one is reset.
class GnomeProxySettings : public ProxySettings {
public:
    // "mode", "http.host", "http.port", "https.host", "https.port", "ignore-hosts".
    static const QStringList valueNames;
    // The hosts that bypass the proxy, as gsettings prints them: local ones and the
    // private ranges.
    static QString ignoreHosts();

    QStringList names() const override { return valueNames; }
    QCoro::Task<bool> present() override;
    QCoro::Task<Values> read() override;
    bool wellFormed(const QString& saved) const override;
    QCoro::Task<> switchOn(quint16 port) override;
    QCoro::Task<bool> putBack(Values saved) override;
    bool isOwn(const Values& current) const override;
    bool pointsAt(const Values& current, quint16 port) const override;
    Values off() const override;

    // The lines of "gsettings list-recursively" as value name → printed value.
    static QMap<QString, QString> parseList(const QString& listed);
};

} // namespace tamrik
