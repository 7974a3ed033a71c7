#pragma once

#include "proxy_settings.h"

#include <optional>

namespace tamrik {

// KDE Plasma's proxy setting: the group "Proxy Settings" of the file "kioslaverc", which
// KDE's own programs and the browsers on a Plasma desktop follow, read and written in the
// app's own process as KDE's programs do: the system's files under the user's (what they
// lock stays as it is), KDE's escapes, the user's file replaced whole under KDE's lock with
// every other line kept, then read back. (KDE's own library is built on another major
// version of Qt, so it cannot be loaded here.) A value is saved as KDE's programs read it;
// an absent one is removed again.
class KdeProxySettings : public ProxySettings {
public:
    // "ProxyType" (0 none, 1 manual, 2 script, 3 automatic, 4 environment), "httpProxy",
    // "httpsProxy", "NoProxyFor" and "ReversedException" (when true, NoProxyFor names the
    // only hosts that use the proxy).
    static const QStringList valueNames;
    // The hosts that bypass the proxy, in KDE's list form: local ones and the private
    // ranges.
    static QString noProxyFor();
    // A proxy address in the form KDE's settings module writes: "http://127.0.0.1 PORT".
    static QString address(quint16 port);
    // The port of a proxy address on 127.0.0.1 over HTTP, in either of KDE's forms
    // ("http://127.0.0.1 PORT", "http://127.0.0.1:PORT", the scheme optional); none for
    // any other address.
    static std::optional<quint16> loopbackPort(const QString& address);

    QStringList names() const override { return valueNames; }
    // Whether there is a folder of settings to keep the file in; it needs no session bus.
    QCoro::Task<bool> present() override;
    QCoro::Task<Values> read() override;
    bool wellFormed(const QString& saved) const override;
    QCoro::Task<> switchOn(quint16 port) override;
    QCoro::Task<bool> putBack(Values saved) override;
    bool isOwn(const Values& current) const override;
    bool pointsAt(const Values& current, quint16 port) const override;
    Values off() const override;
    // Asks KDE's running programs to read their proxy setting again, over the session bus.
    void notify() override;
};

} // namespace tamrik
