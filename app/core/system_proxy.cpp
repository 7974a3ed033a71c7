#include "system_proxy.h"

#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "reg_proxy_settings.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <nlohmann/json.hpp>

namespace tamrik {

using namespace Qt::StringLiterals;

using json = nlohmann::ordered_json;

namespace detail {
bool AsyncLock::Awaiter::await_ready() noexcept {
    if (lock.held)
        return false;
    lock.held = true;
    return true;
}

void AsyncLock::unlock() {
    if (waiters.empty()) {
        held = false;
        return;
    }
    // Hand the lock straight to the next in line, resumed from the loop rather than from
    // inside the finishing operation.
    const auto next = waiters.front();
    waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}
} // namespace detail

SystemProxy::SystemProxy() : SystemProxy(std::make_unique<RegProxySettings>()) {}

SystemProxy::SystemProxy(std::unique_ptr<ProxySettings> settings) : values(std::move(settings)) {}

QString SystemProxy::proxyPrev() {
    return joinPath(supportDir(), u"proxy-prev.json"_s);
}

QString SystemProxy::proxyPrevDamaged() {
    return joinPath(supportDir(), u"proxy-prev.damaged.json"_s);
}

namespace {
QByteArray encodeSaved(const QStringList& names, const ProxySettings::Values& values) {
    json prev = json::object();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto& value = values.value(i);
        prev[names[i].toStdString()] = value ? json(value->toStdString()) : json(nullptr);
    }
    return QByteArray::fromStdString(prev.dump());
}

// The saved values, or none when the file is not what setProxy writes (empty after a
// power loss, cut short, not an object, an entry neither text of this system's form
// nor null).
std::optional<ProxySettings::Values> decodeSaved(const ProxySettings& settings,
                                                 const QByteArray& bytes) {
    const json prev = json::parse(bytes.toStdString(), nullptr, false);
    if (!prev.is_object())
        return std::nullopt;
    ProxySettings::Values saved;
    for (const QString& name : settings.names()) {
        const auto it = prev.find(name.toStdString());
        if (it == prev.end() || it->is_null()) {
            saved << std::nullopt;
            continue;
        }
        if (!it->is_string())
            return std::nullopt;
        const QString value = QString::fromStdString(it->get<std::string>());
        if (!settings.wellFormed(value))
            return std::nullopt;
        saved << value;
    }
    return saved;
}

AppError cannotSetAside(const QString& path) {
    return AppError(u"Не получилось отложить повреждённый файл "_s +
                    QDir::toNativeSeparators(path));
}
} // namespace

QCoro::Task<> SystemProxy::setProxy(quint16 port) {
    const auto guard = co_await lock.acquire();
    const bool present = co_await values->present();
    noSetting = !present;
    if (noSetting)
        co_return;
    const QString prevPath = proxyPrev();
    if (!QFile::exists(prevPath)) {
        ProxySettings::Values saved = co_await values->read();
        if (values->isOwn(saved))
            saved = values->off();
        // Complete on disk before the first value changes.
        writeFileAtomic(prevPath, encodeSaved(values->names(), saved));
    }
    co_await values->switchOn(port);
    values->notify();
}

QCoro::Task<bool> SystemProxy::restoreProxy() {
    const auto guard = co_await lock.acquire();
    const QString prevPath = proxyPrev();
    if (!QFile::exists(prevPath))
        co_return false;
    QFile f(prevPath);
    if (!f.open(QIODevice::ReadOnly)) {
        const int systemError = errno;
        throw AppError(u"Не получилось прочитать "_s + QDir::toNativeSeparators(prevPath) + u": "_s +
                       fileFailure(prevPath, f.error(), systemError));
    }
    std::optional<ProxySettings::Values> saved = decodeSaved(*values, f.readAll());
    f.close();

    // A file that cannot be read would make every restore fail for good: it is set
    // aside, and only our own proxy, if that is what the values show, is switched off.
    QString damage;
    if (!saved) {
        const ProxySettings::Values now = co_await values->read();
        const QString aside = proxyPrevDamaged();
        QFile::remove(aside);
        if (!values->isOwn(now)) {
            if (!QFile::rename(prevPath, aside))
                throw cannotSetAside(prevPath);
            throw ProxyMended(u"Сохранённые настройки прокси не читаются; сейчас в системе не "
                           u"прокси Тамрика, и настройки оставлены как есть. Повреждённый файл "
                           u"отложен: "_s +
                           QDir::toNativeSeparators(aside));
        }
        if (!QFile::copy(prevPath, aside))
            throw cannotSetAside(prevPath);
        // In its place what our own proxy replaced, so that a failing restore is tried
        // again from it.
        saved = values->off();
        writeFileAtomic(prevPath, encodeSaved(values->names(), *saved));
        damage = u"Сохранённые настройки прокси не читаются, поэтому прокси Тамрика просто "
                 u"выключен. Повреждённый файл отложен: "_s +
                 QDir::toNativeSeparators(aside);
    }

    bool allRestored = false;
    try {
        allRestored = co_await values->putBack(*saved);
    } catch (...) {
        // The file now holds what to put back; the next try goes on from there.
        if (damage.isEmpty())
            throw;
    }
    values->notify();
    // Kept when anything is not back yet, so the next restore tries again.
    if (allRestored)
        QFile::remove(prevPath);
    if (!damage.isEmpty())
        throw ProxyMended(damage);
    co_return true;
}

} // namespace tamrik
