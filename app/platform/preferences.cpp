#include "preferences.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "secret_store.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <chrono>
#include <memory>

namespace tamrik {

namespace {

// The sign-in is a bearer credential: at rest it lives in the system credential store.
// The preferences file holds it only while no store answers (readable by the user
// alone), or holds null when a sign-out could not reach the store, so that the stale
// entry there is dropped at the next start instead of signing the user back in.
const QString accessKey = QStringLiteral("access");

class LoadSignal : public QObject {
    Q_OBJECT
signals:
    void settled();
};

struct State {
    Preferences* instance = nullptr;
    bool ready = false;
    // What the file holds under "access": undefined (nothing), a text, or null.
    QJsonValue fileAccess = QJsonValue(QJsonValue::Undefined);
    bool fallbackSaid = false;
    quint64 loads = 0; // counts the stores loaded, so that a late step knows its own
};

// How long after the start a sign-in on file waits to move into the store: past the
// start-up, whose first frame the store's first call would otherwise hold back.
constexpr auto moveDelay = std::chrono::seconds(2);

State& state() {
    static State s;
    return s;
}

LoadSignal& loadSignal() {
    static LoadSignal s;
    return s;
}

QString filePath() {
    return joinPath(supportDir(), QStringLiteral("preferences.json"));
}

void sayFallback(const QString& why) {
    if (state().fallbackSaid)
        return;
    state().fallbackSaid = true;
    qDebug().noquote() << "preferences: the credential store is out of reach (" + why +
                              "); the sign-in is kept in the preferences file, readable by "
                              "this user alone";
}

QJsonObject readFile() {
    const QString path = filePath();
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        const int systemError = errno;
        throw AppError(QStringLiteral("Не получилось прочитать настройки %1: %2")
                           .arg(QDir::toNativeSeparators(path), fileFailure(path, f.error(), systemError)));
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    f.close();
    if (err.error == QJsonParseError::NoError && doc.isObject())
        return doc.object();
    // Keep the unreadable file for a look instead of overwriting it with the next write.
    const QString aside = path + QStringLiteral(".broken");
    QFile::remove(aside);
    QFile::rename(path, aside);
    qDebug().noquote() << "preferences: the file was not readable JSON, set aside as" << aside;
    return {};
}

void writeFile(const QHash<QString, QVariant>& values, const QJsonValue& access) {
    QJsonObject obj;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key() != accessKey)
            obj.insert(it.key(), QJsonValue::fromVariant(it.value()));
    if (!access.isUndefined())
        obj.insert(accessKey, access);
    writeFileAtomic(filePath(), QJsonDocument(obj).toJson(QJsonDocument::Indented));
}

// At start-up a failure to tidy the file costs nothing but a retry at the next start.
void writeFileQuietly(const QHash<QString, QVariant>& values, const QJsonValue& access) {
    try {
        writeFile(values, access);
        state().fileAccess = access;
    } catch (const AppError& e) {
        qDebug().noquote() << "preferences:" << e.message();
    }
}

} // namespace

QCoro::Task<Preferences*> Preferences::instance() {
    State& s = state();
    while (s.instance && !s.ready)
        co_await qCoro(&loadSignal(), &LoadSignal::settled);
    if (s.instance)
        co_return s.instance;

    std::unique_ptr<Preferences> prefs(new Preferences);
    s.instance = prefs.get();
    ++s.loads;
    try {
        const QJsonObject obj = readFile();
        s.fileAccess = QJsonValue(QJsonValue::Undefined);
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (it.key() == accessKey)
                s.fileAccess = it.value();
            else
                prefs->values.insert(it.key(), it.value().toVariant());
        }

        SecretStore& store = secretStore();
        if (s.fileAccess.isNull()) {
            // A sign-out that could not reach the store: finish it now.
            const auto r = co_await store.remove(accessKey);
            if (r.ok)
                writeFileQuietly(prefs->values, QJsonValue(QJsonValue::Undefined));
        } else if (s.fileAccess.isString()) {
            // Written while the store was out of reach, so newer than what it holds: it
            // is the sign-in at once, and it moves into the store behind (below).
            prefs->values.insert(accessKey, s.fileAccess.toString());
        } else {
            const auto r = co_await store.read(accessKey);
            if (r.ok)
                prefs->values.insert(accessKey, r.value);
            else if (!r.missing)
                sayFallback(r.error);
        }
    } catch (...) {
        s.instance = nullptr;
        emit loadSignal().settled();
        throw;
    }
    s.ready = true;
    emit loadSignal().settled();
    if (s.fileAccess.isString())
        detach(moveIntoStore(s.fileAccess.toString(), s.loads));
    co_return prefs.release();
}

// The sign-in the file holds goes into the credential store, once the start-up is done.
// The start-up does not wait for it: a store that is out of reach may take its time to say
// so, and the sign-in is known already. It moves only while the file still holds that
// same sign-in, and the file forgets it only then, once the store holds it: a sign-out or
// another sign-in made meanwhile stands.
QCoro::Task<> Preferences::moveIntoStore(QString access, quint64 load) {
    const auto stillOnFile = [access, load] {
        const State& s = state();
        return s.loads == load && s.ready && s.instance && s.fileAccess == QJsonValue(access);
    };
    co_await QCoro::sleepFor(moveDelay);
    if (!stillOnFile())
        co_return;
    const SecretStore::Result r = co_await secretStore().write(accessKey, access);
    State& s = state();
    if (!stillOnFile())
        co_return;
    if (r.ok)
        writeFileQuietly(s.instance->values, QJsonValue(QJsonValue::Undefined));
    else
        sayFallback(r.error);
}

void Preferences::reset() {
    State& s = state();
    if (s.ready)
        delete s.instance;
    s.instance = nullptr;
    s.ready = false;
    s.fileAccess = QJsonValue(QJsonValue::Undefined);
    s.fallbackSaid = false;
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant v = values.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const QVariant v = values.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const QVariant v = values.value(key);
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int)
        return std::nullopt;
    return v.toLongLong();
}

QCoro::Task<> Preferences::setString(QString key, QString value) {
    QJsonValue access = state().fileAccess;
    if (key == accessKey) {
        const auto r = co_await secretStore().write(accessKey, value);
        if (r.ok) {
            access = QJsonValue(QJsonValue::Undefined);
        } else {
            sayFallback(r.error);
            access = value;
        }
    }
    // Taken after the wait, so that changes made meanwhile are kept; the file is written
    // before the change shows, so a failed write changes nothing.
    QHash<QString, QVariant> next = values;
    next.insert(key, value);
    writeFile(next, access);
    values = std::move(next);
    state().fileAccess = access;
}

void Preferences::setPlain(const QString& key, const QVariant& value) {
    // The sign-in is a credential: it goes to the credential store as text, never as a flag
    // or a number in the file.
    if (key == accessKey)
        throw AppError(QStringLiteral("Вход хранится только как текст"));
    QHash<QString, QVariant> next = values;
    next.insert(key, value);
    writeFile(next, state().fileAccess);
    values = std::move(next);
}

QCoro::Task<> Preferences::setBool(QString key, bool value) {
    setPlain(key, value);
    co_return;
}

QCoro::Task<> Preferences::setInt(QString key, qint64 value) {
    setPlain(key, value);
    co_return;
}

QCoro::Task<> Preferences::remove(QString key) {
    QJsonValue access = state().fileAccess;
    if (key == accessKey) {
        const auto r = co_await secretStore().remove(accessKey);
        if (r.ok) {
            access = QJsonValue(QJsonValue::Undefined);
        } else {
            qDebug().noquote() << "preferences: the credential store is out of reach (" + r.error +
                                      "); the sign-out is finished at the next start";
            access = QJsonValue(QJsonValue::Null);
        }
    }
    QHash<QString, QVariant> next = values;
    next.remove(key);
    writeFile(next, access);
    values = std::move(next);
    state().fileAccess = access;
}

} // namespace tamrik

#include "preferences.moc"
