#pragma once

#include "proxy_settings.h"

#include <memory>

namespace tamrik {

// GNOME's proxy setting (org.gnome.system.proxy and its http and https parts), which
// GNOME's own programs and most browsers on Linux follow, read and written in this
// process through GIO's settings (dconf in a desktop session), each write waited for
// until the store has it. A value is saved in GVariant's text form, as "gsettings get"
// prints it ('manual', 8080, ['localhost']), and parsed back against its key's type; an
// absent one is reset.
class GnomeProxySettings : public ProxySettings {
public:
    GnomeProxySettings();
    ~GnomeProxySettings() override;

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

private:
    // GIO's settings objects of the three schemas, made at the first use.
    struct Schemas;
    std::unique_ptr<Schemas> schemas;
    // They, or none when this machine has no GNOME proxy schema.
    Schemas* open();
};

} // namespace tamrik
