#include "system_proxy.h"

#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "base/tool.h"

#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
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

const QString SystemProxy::key =
    u"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"_s;
const QStringList SystemProxy::names = {u"ProxyEnable"_s, u"ProxyServer"_s, u"ProxyOverride"_s};

QString SystemProxy::bypassList() {
    QStringList entries = {u"<local>"_s, u"localhost"_s, u"127.*"_s, u"10.*"_s, u"192.168.*"_s};
    for (int n = 16; n <= 31; ++n)
        entries << u"172.%1.*"_s.arg(n);
    return entries.join(QLatin1Char(';'));
}

QString SystemProxy::proxyPrev() {
    return joinPath(supportDir(), u"proxy-prev.json"_s);
}

namespace {
QString text(const QByteArray& bytes) {
    return QString::fromLocal8Bit(bytes);
}

QCoro::Task<ToolResult> reg(QStringList args) {
    return runTool(u"reg"_s, std::move(args));
}

[[noreturn]] void damaged(const QString& why) {
    throw TypeError(u"Сохранённые настройки прокси повреждены: "_s + why);
}

// Our own proxy, as setProxy writes it: found where the user's values are expected, it
// is a leftover of a run whose saved file was lost.
bool isOwnProxy(const std::optional<QString>& server, const std::optional<QString>& bypass) {
    static const QRegularExpression ownServer(u"^REG_SZ\\|127\\.0\\.0\\.1:\\d{1,5}$"_s);
    return server && bypass && ownServer.match(*server).hasMatch() &&
           *bypass == u"REG_SZ|"_s + SystemProxy::bypassList();
}
} // namespace

QCoro::Task<std::optional<QString>> SystemProxy::regGet(QString name) {
    const QStringList args{u"query"_s, key, u"/v"_s, name};

    const ToolResult r = co_await reg(args);
    if (r.exitCode != 0)
        co_return std::nullopt;
    const QRegularExpression line(u"^\\s+"_s + name + u"\\s+(REG_\\w+)(?:\\s+(.*))?$"_s);
    for (QString l : text(r.out).split(QLatin1Char('\n'))) {
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
        if (const auto m = line.match(l); m.hasMatch())
            co_return m.captured(1) + QLatin1Char('|') + m.captured(2);
    }
    co_return std::nullopt;
}

QCoro::Task<> SystemProxy::regSet(QString name, QString type, QString data) {
    const QStringList args{u"add"_s, key, u"/v"_s, name, u"/t"_s, type, u"/d"_s, data, u"/f"_s};

    const ToolResult r = co_await reg(args);
    if (r.exitCode != 0) {
        QString why = text(r.err).trimmed();
        if (why.isEmpty())
            why = text(r.out).trimmed();
        throw AppError(u"Не получилось включить системный прокси: "_s + why);
    }
}

QCoro::Task<> SystemProxy::setProxy(quint16 port) {
    const auto guard = co_await lock.acquire();
    const QString prevPath = proxyPrev();
    if (!QFile::exists(prevPath)) {
        std::array<std::optional<QString>, 3> saved;
        for (int i = 0; i < 3; ++i)
            saved[i] = co_await regGet(names[i]);
        if (isOwnProxy(saved[1], saved[2])) {
            saved[0] = u"REG_DWORD|0x0"_s;
            saved[1].reset();
            saved[2].reset();
        }
        json prev = json::object();
        for (int i = 0; i < 3; ++i)
            prev[names[i].toStdString()] = saved[i] ? json(saved[i]->toStdString()) : json(nullptr);
        // Complete on disk before the first value changes.
        writeFileAtomic(prevPath, QByteArray::fromStdString(prev.dump()));
    }
    co_await regSet(u"ProxyServer"_s, u"REG_SZ"_s, u"127.0.0.1:"_s + QString::number(port));
    co_await regSet(u"ProxyOverride"_s, u"REG_SZ"_s, bypassList());
    co_await regSet(u"ProxyEnable"_s, u"REG_DWORD"_s, u"1"_s);
    notifyProxy();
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

    bool allRestored = true;
    for (const QString& name : names) {
        const auto it = prev.find(name.toStdString());
        if (it == prev.end() || it->is_null()) {
            const QStringList args{u"delete"_s, key, u"/v"_s, name, u"/f"_s};

            co_await reg(args);
            if (allRestored) {
                const auto left = co_await regGet(name);
                if (left)
                    allRestored = false;
            }
            continue;
        }
        if (!it->is_string())
            damaged(name + u" — не текст"_s);
        const QString saved = QString::fromStdString(it->get<std::string>());
        const qsizetype bar = saved.indexOf(QLatin1Char('|'));
        if (bar < 0)
            damaged(name + u" без типа"_s);
        const QStringList args{
            u"add"_s,           key,    u"/v"_s, name, u"/t"_s, saved.left(bar), u"/d"_s,
            saved.mid(bar + 1), u"/f"_s};

        const ToolResult r = co_await reg(args);
        if (r.exitCode != 0)
            allRestored = false;
    }
    notifyProxy();
    // Kept when anything is not back yet, so the next restore tries again.
    if (allRestored)
        QFile::remove(prevPath);
    co_return true;
}

void SystemProxy::notifyProxy() {
#if defined(Q_OS_WIN) && defined(_M_IX86)
    using SetOption = int(__stdcall*)(void*, quint32, void*, quint32);
#else
    using SetOption = int (*)(void*, quint32, void*, quint32);
#endif
    // Opened at every call: it is a system library, and a missing one must not matter.
    QLibrary wininet(u"wininet.dll"_s);
    if (const auto fn = reinterpret_cast<SetOption>(wininet.resolve("InternetSetOptionW"))) {
        fn(nullptr, 39, nullptr, 0); // INTERNET_OPTION_SETTINGS_CHANGED
        fn(nullptr, 37, nullptr, 0); // INTERNET_OPTION_REFRESH
    }
    wininet.unload();
}

} // namespace tamrik
