#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tamrik {

// One system's proxy setting, reached through its own tool: the values and how to read
// and write them, nothing more. The rules around it (the user's values saved once before
// the first change, put back and verified, our own proxy never taken for the user's)
// are SystemProxy's, the same for every system.
class ProxySettings {
public:
    // One text per value in the order of names(), in the form this system saves it;
    // none for a value that does not exist or cannot be read.
    using Values = QList<std::optional<QString>>;

    virtual ~ProxySettings() = default;

    // The values handled, always in this order; they are the keys of the saved file.
    virtual QStringList names() const = 0;
    // Whether this session has the setting at all; without it the switch does nothing.
    virtual QCoro::Task<bool> present() { co_return true; }
    virtual QCoro::Task<Values> read() = 0;
    // Whether a saved text has this system's form (the saved file may be damaged).
    virtual bool wellFormed(const QString& saved) const = 0;
    // Points the setting at 127.0.0.1:port, the value that switches it on last. The first
    // failing write ends it: AppError "Не получилось включить системный прокси: " + the
    // tool's own words.
    virtual QCoro::Task<> switchOn(quint16 port) = 0;
    // Writes the saved values back (none: the value is removed), every one even after a
    // failure, and answers whether all of them are verified back.
    virtual QCoro::Task<bool> putBack(Values saved) = 0;
    // Whether values as read are our own proxy (a leftover whose saved file was lost).
    virtual bool isOwn(const Values& current) const = 0;
    // Whether values as read have the proxy switched on and pointing at 127.0.0.1:port.
    virtual bool pointsAt(const Values& current, quint16 port) const = 0;
    // What stands for the user's values when only our own proxy is found: switched off.
    virtual Values off() const = 0;
    // Tells running programs that the setting changed; never fails.
    virtual void notify() {}
};

} // namespace tamrik
