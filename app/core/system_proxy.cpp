#include "system_proxy.h"

#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "reg_proxy_settings.h"

#include <QFile>
#include <QTimer>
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

namespace {
[[noreturn]] void damaged(const QString& why) {
    throw TypeError(u"Сохранённые настройки прокси повреждены: "_s + why);
}
} // namespace

QCoro::Task<> SystemProxy::setProxy(quint16 port) {
    const auto guard = co_await lock.acquire();
    noSetting = !co_await values->present();
    if (noSetting)
        co_return;
    const QString prevPath = proxyPrev();
    if (!QFile::exists(prevPath)) {
        ProxySettings::Values saved = co_await values->read();
        if (values->isOwn(saved))
            saved = values->off();
        const QStringList names = values->names();
        json prev = json::object();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto& value = saved.value(i);
            prev[names[i].toStdString()] = value ? json(value->toStdString()) : json(nullptr);
        }
        // Complete on disk before the first value changes.
        writeFileAtomic(prevPath, QByteArray::fromStdString(prev.dump()));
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
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(u"Не получилось прочитать "_s + prevPath + u": "_s + f.errorString());
    const json prev = json::parse(f.readAll().toStdString());
    f.close();
    if (!prev.is_object())
        damaged(u"это не объект JSON"_s);

    // A damaged entry stops the restore where it is found: the values before it are
    // still put back, and no notice goes out.
    ProxySettings::Values saved;
    std::optional<QString> why;
    for (const QString& name : values->names()) {
        const auto it = prev.find(name.toStdString());
        if (it == prev.end() || it->is_null()) {
            saved << std::nullopt;
            continue;
        }
        if (!it->is_string()) {
            why = name + u" — не текст"_s;
            break;
        }
        const QString value = QString::fromStdString(it->get<std::string>());
        if (!values->wellFormed(value)) {
            why = name + u" без типа"_s;
            break;
        }
        saved << value;
    }
    const bool allRestored = co_await values->putBack(saved);
    if (why)
        damaged(*why);
    values->notify();
    // Kept when anything is not back yet, so the next restore tries again.
    if (allRestored)
        QFile::remove(prevPath);
    co_return true;
}

} // namespace tamrik
