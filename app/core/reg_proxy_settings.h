#pragma once

#include "proxy_settings.h"

namespace tamrik {

// The Windows per-user proxy settings: three values of the Internet Settings key, read
// with one "reg export" of the key to a UTF-16 file (so no character is lost to the
// console's code page), written with one "reg import" and announced through
// "wininet.dll". A value is saved as its type, "|" and its data as "reg query" prints
// them.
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
    bool pointsAt(const Values& current, quint16 port) const override;
    Values off() const override;
    void notify() override;

    // The three values in the text of "reg export" of the key, in their order; none when
    // it is no such text.
    static std::optional<Values> valuesInExport(const QByteArray& file);

private:
    // One value to write ("TYPE|data") or, for none, to delete.
    struct Entry {
        QString name;
        std::optional<QString> value;
    };
    // Writes the entries in their order with as few runs of "reg" as it allows (one
    // "reg import"; "reg add" one by one for a type a registry file cannot carry as
    // plain text), then reads the key back: the empty text when every value is as
    // asked, else why not.
    QCoro::Task<QString> write(QList<Entry> entries);
};

} // namespace tamrik
