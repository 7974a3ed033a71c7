#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <QCoroTask>

#include <optional>

namespace tamrik {

// The module's persistent key-value store: text, flag and integer values by key, kept in
// the support folder. A missing key (or one of another type) reads as absent. The
// access link is a credential and is kept in the system credential store.
class Preferences {
public:
    // The store of the run, loaded once from disk (and the credential store).
    static QCoro::Task<Preferences*> instance();
    // Drops the loaded store, so the next instance() reads from disk anew (tests).
    static void reset();

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;

    QCoro::Task<> setString(QString key, QString value);
    QCoro::Task<> setBool(QString key, bool value);
    QCoro::Task<> setInt(QString key, qint64 value);
    QCoro::Task<> remove(QString key);

private:
    Preferences() = default;
    // The sign-in the file holds, into the credential store, after the start-up.
    static QCoro::Task<> moveIntoStore(QString access, quint64 load);
    // A flag or integer value: written to the file before it shows.
    void setPlain(const QString& key, const QVariant& value);
    QHash<QString, QVariant> values;
};

} // namespace tamrik
