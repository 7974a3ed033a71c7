#pragma once

#include "proxy_settings.h"

namespace tamrik {

// The Windows per-user proxy settings: three values of the Internet Settings key, read
// and written through "reg" and announced through "wininet.dll". A value is saved as
// its type, "|" and its data exactly as "reg query" prints them.
class RegProxySettings : public ProxySettings {
public:
    static const QString key;
    // Always handled in this order.
    static const QStringList valueNames;
    // The addresses that bypass the proxy: local ones and the private ranges.
    static QString bypassList();

    QStringList names() const override { return valueNames; }
    QCoro::Task<Values> read() override;
    bool wellFormed(const QString& saved) const override;
    QCoro::Task<> switchOn(quint16 port) override;
    QCoro::Task<bool> putBack(Values saved) override;
    bool isOwn(const Values& current) const override;
    Values off() const override;
    void notify() override;

    // The value as "TYPE|data", or none when it does not exist or cannot be read.
    static QCoro::Task<std::optional<QString>> regGet(QString name);
    // Throws AppError "Не получилось включить системный прокси: " + the tool's error.
    static QCoro::Task<> regSet(QString name, QString type, QString data);
};

} // namespace tamrik
