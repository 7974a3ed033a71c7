#include "desktop_core.h"

#include "base/error.h"
#include "base/files.h"
#include "base/log.h"
#include "base/support_dir.h"
#include "config_rewrite.h"
#include "engine_end.h"
#include "housekeeping.h"
#include "waits.h"
#ifdef Q_OS_LINUX
#include "tun_network.h"
#endif

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

// The core lives for the whole run (Core::instance never destroys it), so its own waits
// cannot outlive it; the processes it waits on are checked through QPointer.

namespace tamrik {

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

namespace {
constexpr auto settle = 2s;
constexpr auto probeTimeout = 3s;
constexpr auto stopWait = 5s;
constexpr qint64 aliveEverySecs = 10;
constexpr qint64 restoreEverySecs = 5;

// The failure of a task, or none; lets a caller wait for more work before it rethrows.
struct Outcome {
    std::exception_ptr failure;
};
QCoro::Task<Outcome> failureOf(QCoro::Task<> task) {
    Outcome outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
#ifdef Q_OS_UNIX
// Runs in the engine's process between fork and exec, so only async-signal-safe calls.
// The engine outlives the app: it gets a session of its own (no hang-up or Ctrl-C of the
// app's terminal reaches it), and it holds a reading end of its own output pipes, never
// read, so that once the app is gone its writes do not meet a pipe without readers,
// which would end it (SIGPIPE; the engine's runtime dies of it even when it is ignored).
// A full pipe then holds its writes back instead; the engine's logger drops lines rather
// than wait for them.
void outliveTheApp() {
    ::setsid();
    ::open("/proc/self/fd/1", O_RDONLY | O_NONBLOCK);
    ::open("/proc/self/fd/2", O_RDONLY | O_NONBLOCK);
}
#endif
} // namespace

namespace {
// The name of the adapter our TUN inbound makes.
[[maybe_unused]] QString tunAdapter() {
    return QString::fromStdString(tunInbound()["settings"]["name"].get<std::string>());
}

DesktopCore::Options nativeOptions() {
    DesktopCore::Options options;
    options.system = System::native;
    return options;
}
} // namespace

DesktopCore::DesktopCore() : DesktopCore(nativeOptions()) {}

DesktopCore::DesktopCore(Options options)
    : opts(std::move(options)), processes(processesOf(opts.system)),
      proxy(proxySettingsOf(opts.system)), lastAliveCheck(now()), lastRestoreTry(lastAliveCheck) {}

DesktopCore::~DesktopCore() {
    // Never stop the engine here: it outlives the app on purpose. Only let go of it.
    if (process) {
        process->disconnect(this);
        process->setParent(nullptr);
    }
}

QDateTime DesktopCore::now() const {
    // UTC: only spans are measured, and the local time would read the time zone at every
    // tick of the poll.
    return opts.now ? opts.now() : QDateTime::currentDateTimeUtc();
}

// The whole seconds since then, counted as QDateTime::secsTo counts them, but without
// making a date at every tick of the poll.
qint64 DesktopCore::secsSince(const QDateTime& then) const {
    const qint64 ms =
        opts.now ? opts.now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    return (ms - then.toMSecsSinceEpoch()) / 1000;
}

QString DesktopCore::exe() const {
    const QString dir =
        opts.engineDir.isEmpty() ? QCoreApplication::applicationDirPath() : opts.engineDir;
    return engineFile(QDir::toNativeSeparators(dir));
}

QString DesktopCore::pidFile() const {
    return joinPath(supportDir(), u"core.pid"_s);
}
QString DesktopCore::configFile() const {
    return joinPath(supportDir(), u"config.json"_s);
}

bool DesktopCore::routesTun() const {
#ifdef Q_OS_LINUX
    return opts.system == System::native;
#else
    return false;
#endif
}

namespace {
// Our inbound, the last of a written configuration, or null.
json ourInbound(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const json config = json::parse(f.readAll().toStdString(), nullptr, false);
    if (!config.is_object() || !config.contains("inbounds") || !config["inbounds"].is_array() ||
        config["inbounds"].empty())
        return nullptr;
    return config["inbounds"].back();
}
} // namespace

bool DesktopCore::tunInConfig(const QString& path) {
    const json ours = ourInbound(path);
    return ours.is_object() && ours.value("tag", json()) == "tun" &&
           ours.value("protocol", json()) == "tun";
}

quint16 DesktopCore::portInConfig(const QString& path) {
    const json ours = ourInbound(path);
    if (!ours.is_object() || ours.value("tag", json()) != "proxy-in" || !ours.contains("port") ||
        !ours["port"].is_number_unsigned())
        return 0;
    const auto port = ours["port"].get<std::uint64_t>();
    return port <= 65535 ? quint16(port) : 0;
}

QCoro::Task<bool> DesktopCore::isAdmin() {
    if (!admin)
        admin = co_await processes->elevated();
    co_return *admin;
}

QCoro::Task<> DesktopCore::restoreSystem() {
#ifdef Q_OS_LINUX
    if (tunRoutes) {
        tunRoutes = false;
        co_await tun::tearDown();
    }
#endif
    co_await restoreProxy();
}

QCoro::Task<> DesktopCore::restoreProxy() {
    lastRestoreTry = now(); // before the wait, so overlapping polls try once
    bool found = false;
    try {
        found = co_await proxy.restoreProxy();
    } catch (const ProxyMended& m) {
        // A damaged saved file is set aside: the operation that found it goes on, and the
        // user is told once, whichever operation it was.
        mended = m.message();
        found = !QFile::exists(SystemProxy::proxyPrev());
    } catch (...) {
        if (!QFile::exists(SystemProxy::proxyPrev()))
            proxyMode = false;
        throw;
    }
    if (found)
        proxyMode = false;
}

QString DesktopCore::takeMended() {
    return std::exchange(mended, QString());
}

QCoro::Task<> DesktopCore::restoreQuietly() {
    // Nobody waits for the exit watch: its failure leaves the saved file for the next try.
    try {
        co_await restoreSystem();
    } catch (...) {
    }
}

// The first step of an end.
void DesktopCore::askToEnd(QProcess* proc) {
    if (proc->state() == QProcess::NotRunning)
        return;
#ifdef Q_OS_WIN
    // Qt's terminate() on Windows only posts WM_CLOSE, which a console engine never
    // reads: every stop would sit out the whole wait. The engine's own way to be ended
    // there is TerminateProcess.
    proc->kill();
#else
    proc->terminate();
#endif
}

// Terminate (unless asked already), give it 5 seconds, then kill. The handle is no
// longer in `process`.
QCoro::Task<> DesktopCore::endProcess(QProcess* raw, bool asked) {
    QPointer<QProcess> proc(raw);
    if (proc->state() != QProcess::NotRunning) {
        if (!asked)
            askToEnd(proc);
        co_await detail::waitForAny(proc.data(), stopWait, &QProcess::finished);
        if (proc && proc->state() != QProcess::NotRunning) {
            proc->kill();
            co_await detail::waitForAny(proc.data(), stopWait, &QProcess::finished);
        }
    }
    if (proc)
        proc->deleteLater();
}

void DesktopCore::watch(QProcess* proc) {
    // Each pipe has its own decoder: a piece may end inside a character, and bytes that
    // are not UTF-8 become U+FFFD instead of ending the capture.
    auto capture = [this, proc](QProcess::ProcessChannel channel) {
        auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8,
                                                        QStringDecoder::Flag::ConvertInitialBom);
        return [this, proc, channel, decoder] {
            proc->setReadChannel(channel);
            const QByteArray bytes = proc->readAll();
            if (!bytes.isEmpty())
                logBuffer.append(QString(decoder->decode(bytes)));
        };
    };
    connect(proc, &QProcess::readyReadStandardOutput, this, capture(QProcess::StandardOutput));
    connect(proc, &QProcess::readyReadStandardError, this, capture(QProcess::StandardError));
    connect(proc, &QProcess::finished, this, [this, proc] {
        if (process != proc)
            return; // stop or a newer start took it
        process = nullptr;
        proc->deleteLater();
        restoreQuietly();
    });
}

QCoro::Task<> DesktopCore::start(QString config) {
    qCDebug(logCore) << "start";
    adoptedPid.reset();
    unrouted = false;
    if (process)
        co_await stop();
    // A stop (or a newer start) while this one waits makes it stale: it launches nothing
    // more and ends what it launched, failing as a start stopped during its settle does.
    const quint64 gen = ++generation;
    ++operations;
    const auto running = qScopeGuard([this] { --operations; });
    const auto stale = [this, gen] { return generation != gen; };
    const auto stopped = [this] { return AppError(u"Ядро не запустилось: "_s + stopReason()); };
    // The engine ended by itself: the same words, typed, with the kind of its ending.
    const auto ended = [this] {
        return EngineEndedError(u"Ядро не запустилось: "_s + stopReason(),
                                engineEndKind(logBuffer.text()), lastErrorOf(logBuffer.text()));
    };

    co_await killStale(*processes, pidFile(), exe());
    if (stale())
        throw stopped();
    // An engine of ours that no pid file names any more (the file lost or garbled) would
    // otherwise run on beside the new one.
    co_await processes->endStray(exe(), configFile());
    if (stale())
        throw stopped();

    const QString exePath = exe();
    // A folder of that name is no engine either.
    if (!QFileInfo(exePath).isFile())
        throw AppError(u"Не найден "_s + exePath + u" — переустановите приложение"_s);
    supportDir();
    json decoded = json::parse(config.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object())
        throw TypeError(u"Настройки подключения не читаются: это не объект JSON"_s);

    const bool adminRights = opts.mode == TunnelMode::proxy ? false : co_await isAdmin();
    if (stale())
        throw stopped();
    proxyMode = !adminRights;
#ifdef Q_OS_LINUX
    // What keeps the engine from making its adapter is said before anything is written.
    if (!proxyMode && routesTun()) {
        if (const QString why = tun::obstacle(tunAdapter()); !why.isEmpty())
            throw AppError(why);
    }
#endif
    quint16 port = 0;
    if (proxyMode)
        port = co_await freePort();
    if (stale())
        throw stopped();
    rewriteConfig(decoded, proxyMode, port);
#ifdef Q_OS_LINUX
    if (!proxyMode && routesTun())
        markOutbounds(decoded, tun::mark);
#endif
    const QString configPath = configFile();
    writeFileAtomic(configPath, QByteArray::fromStdString(decoded.dump()));

    logBuffer.clear();
    starting = true;
    auto* proc = new QProcess(this);
    proc->setProgram(exePath);
    proc->setArguments({u"run"_s, u"-c"_s, configPath});
    proc->setWorkingDirectory(QFileInfo(exePath).absolutePath());
    proc->setProcessChannelMode(QProcess::SeparateChannels);
    proc->setInputChannelMode(QProcess::ManagedInputChannel);
#ifdef Q_OS_UNIX
    proc->setChildProcessModifier(outliveTheApp);
#endif
    watch(proc);
    proc->start(QIODevice::ReadWrite);
    const bool launched = co_await qCoro(*proc).waitForStarted(30s);
    if (!launched) {
        const QString why = processFailure(proc->error());
        starting = false;
        proc->disconnect(this);
        proc->deleteLater();
        throw AppError(u"Не получилось запустить "_s + exePath + u": "_s + why);
    }
    proc->closeWriteChannel(); // the engine reads nothing from us
    if (stale()) {
        starting = false;
        proc->disconnect(this);
        co_await endProcess(proc);
        throw stopped();
    }
    process = proc;

    std::exception_ptr pidFailure;
    try {
        writeFileAtomic(pidFile(), QByteArray::number(proc->processId()));
    } catch (...) {
        pidFailure = std::current_exception();
    }
    if (pidFailure) {
        // Without the pid file a later run could not find this engine: end it now rather
        // than leave a start that never settles.
        process = nullptr;
        starting = false;
        co_await endProcess(proc);
        std::rethrow_exception(pidFailure);
    }

    {
        // Precise: a coarse timer may end a 2-second wait up to a tenth of a second late.
        // An engine that ends in the settle (a configuration it refuses) ends it at once.
        QTimer settled;
        settled.setSingleShot(true);
        settled.setTimerType(Qt::PreciseTimer);
        connect(proc, &QProcess::finished, &settled, [&settled] { settled.start(0); });
        settled.start(process == proc ? settle : 0ms);
        co_await settled;
    }
    if (process == proc)
        starting = false;
    if (stale())
        throw stopped();
    if (process != proc)
        throw ended();
    if (!proxyMode && !routesTun())
        co_return;

    const Outcome outcome = co_await failureOf(afterSettle(proc, port));
    const std::exception_ptr failure = outcome.failure;
    if (failure) {
        co_await stop();
        std::rethrow_exception(failure);
    }
}

// Proxy mode: the port probe and the switch; TUN mode on Linux: the routes. (One task
// made in either branch of a conditional is ended early by GCC 12, hence the routine.)
QCoro::Task<> DesktopCore::afterSettle(QProcess* proc, quint16 port) {
    if (proxyMode) {
        co_await probeAndSwitch(proc, port);
        co_return;
    }
    co_await routeIntoAdapter(proc);
}

// The engine's port answers within 3 seconds, then the system proxy points at it.
QCoro::Task<> DesktopCore::probeAndSwitch(QProcess* proc, quint16 port) {
    QTcpSocket probe;
    // Remembered as it happens: an engine may close the probe before we look again.
    bool opened = false;
    connect(&probe, &QAbstractSocket::connected, &probe, [&opened] { opened = true; });
    probe.connectToHost(QHostAddress::LocalHost, port);
    if (probe.state() == QAbstractSocket::ConnectedState)
        opened = true;
    else
        co_await detail::waitForAny(&probe, probeTimeout, &QAbstractSocket::connected,
                                    &QAbstractSocket::errorOccurred);
    if (!opened)
        throw AppError(u"Ядро не открыло порт "_s + QString::number(port) + u": "_s +
                       stopReason(u"ядро ничего не сообщило"_s));
    probe.abort();
    co_await proxy.setProxy(port);
    proxyPort = port;
    unrouted = proxy.absent();
    if (proxy.absent())
        qCInfo(logCore, "No system proxy setting in this session: the engine's HTTP proxy is "
                        "127.0.0.1:%u",
               unsigned(port));
    // An engine that died while the proxy was being switched would leave it pointing at
    // nothing: its exit watch may have restored before the switch was done.
    if (process != proc)
        throw EngineEndedError(u"Ядро не запустилось: "_s + stopReason(),
                               engineEndKind(logBuffer.text()), lastErrorOf(logBuffer.text()));
}

// Why the engine failed, in the user's words; its own line goes to the debug output (and
// stays in the log).
QString DesktopCore::stopReason(const QString& silent) const {
    const QString line = lastErrorOf(logBuffer.text());
    if (line.isEmpty())
        return silent;
    qCInfo(logCore).noquote() << "engine:" << line;
    return engineReason(line);
}

// TUN mode on Linux: the engine has made its adapter; the computer's traffic goes into it.
QCoro::Task<> DesktopCore::routeIntoAdapter(QProcess* proc) {
#ifdef Q_OS_LINUX
    const json settings = tunInbound()["settings"];
    const QString adapter = tunAdapter();
    if (!tun::adapterExists(adapter))
        throw AppError(u"Ядро не создало сетевой адаптер "_s + adapter + u": "_s +
                       stopReason());
    QStringList addresses;
    for (const json& address : settings["gateway"])
        addresses << QString::fromStdString(address.get<std::string>());
    tunRoutes = true; // before the wait: a stop in between takes back what was set
    const QString failed = co_await tun::setUp(adapter, addresses);
    if (!failed.isEmpty())
        throw AppError(u"Не получилось направить трафик через сетевой адаптер "_s + adapter +
                       u": "_s + failed);
    // An engine that died meanwhile took its adapter and routes along; its exit watch
    // may have run before the rules were set.
    if (process != proc)
        throw AppError(u"Ядро не запустилось: "_s + stopReason());
#else
    Q_UNUSED(proc);
    co_return;
#endif
}

QCoro::Task<> DesktopCore::stop() {
    qCDebug(logCore) << "stop";
    ++generation; // a start still on its way ends what it launches
    unrouted = false;
    ++operations;
    const auto running = qScopeGuard([this] { --operations; });
    if (adoptedPid) {
        adoptedPid.reset();
        co_await killStale(*processes, pidFile(), exe());
    }
    // Taken first, so the exit watch of this process does nothing.
    const QPointer<QProcess> proc = process;
    process = nullptr;
    // The engine is asked to end at once and the system put back while it goes, so that
    // the two waits overlap; the stop ends once both are done, whatever the restore did.
    if (proc)
        askToEnd(proc);
    const Outcome restored = co_await failureOf(restoreSystem());
    if (proc)
        co_await endProcess(proc, true);
    const QString pid = pidFile();
    if (QFile::exists(pid))
        QFile::remove(pid);
    if (restored.failure)
        std::rethrow_exception(restored.failure);
}

CoreState DesktopCore::current() const {
    if (process)
        return starting ? CoreState::starting : CoreState::started;
    return adoptedPid ? CoreState::started : CoreState::stopped;
}

QCoro::Task<CoreState> DesktopCore::state() {
    if (!process)
        co_await poll();
    co_return current();
}

std::optional<CoreState> DesktopCore::stateAtOnce() {
    // The idle tick: poll() would wait for nothing, so no task is made for it.
    if (process)
        return current();
    if (!adoptChecked || aliveCheckDue() || (restoreRetryDue() && restoreWaits()))
        return std::nullopt;
    return current();
}

// The restore retry's look: whether a saved file waits to be put back. When none does,
// the next look is a few seconds away.
bool DesktopCore::restoreWaits() {
    if (savedFile.isEmpty())
        savedFile = SystemProxy::proxyPrev();
    if (QFile::exists(savedFile))
        return true;
    lastRestoreTry = now();
    return false;
}

bool DesktopCore::aliveCheckDue() const {
    return adoptedPid && secsSince(lastAliveCheck) >= aliveEverySecs;
}

bool DesktopCore::restoreRetryDue() const {
    return !process && !adoptedPid && operations == 0 &&
           secsSince(lastRestoreTry) >= restoreEverySecs;
}

QCoro::Task<> DesktopCore::poll() {
    if (aliveCheckDue()) {
        lastAliveCheck = now(); // before the wait, so overlapping polls check once
        const qint64 pid = *adoptedPid;
        const bool alive = co_await processes->alive(pid, exe());
        if (!alive) {
            qCDebug(logCore) << "the adopted engine has ended";
            if (adoptedPid == pid)
                adoptedPid.reset();
            co_await restoreSystem();
        }
    }

    if (!adoptChecked) {
        adoptChecked = true; // before the wait, so the check runs once
        const QString pidPath = pidFile();
        const auto pid = QFile::exists(pidPath) ? readPid(pidPath) : std::nullopt;
        bool alive = false;
        if (pid)
            alive = co_await processes->alive(*pid, exe());
        if (alive && !process) {
            co_await adopt(*pid);
        } else if (!alive) {
            // An engine of ours that the pid file does not name (the file garbled or lost)
            // would go on serving while the screen says it is off: ended now, as before
            // a start. Not while a start or stop is under way: that one sees to it.
            if (!process && operations == 0)
                co_await processes->endStray(exe(), configFile());
            // Undoes a proxy or TUN mode's rules left on by a run that ended abruptly.
            tunRoutes = routesTun() && tunInConfig(configFile());
            co_await restoreSystem();
        }
    } else if (restoreRetryDue() && restoreWaits()) {
        // A restore that failed (the tool missing or failing once) is tried again while
        // nothing runs, until the user's values are back. The saved file is looked for at
        // that pace too, not at every tick: an idle app does next to nothing.
        qCDebug(logCore) << "retrying the restore of the user's proxy";
        co_await restoreQuietly();
    }
}

// An engine left running by an earlier run is adopted as a finished start leaves it. In
// proxy mode that means with the system proxy pointing at its port: a start cut short
// before or during the switch (the window closed) never reported success and its port
// was never probed, so its engine is ended and the user's values put back, rather than
// the user's settings changed from a poll nobody asked for.
QCoro::Task<> DesktopCore::adopt(qint64 pid) {
    const quint16 port = portInConfig(configFile());
    qCDebug(logCore) << "an engine of an earlier run is still running";
    if (!port) {
        adoptedPid = pid;
        proxyMode = QFile::exists(SystemProxy::proxyPrev());
        // An engine in TUN mode: its rules are taken back once it ends.
        tunRoutes = routesTun() && tunInConfig(configFile());
        co_return;
    }
    // Without a proxy setting in this session a finished start switched nothing either.
    const bool present = co_await proxy.settings().present();
    ProxySettings::Values values;
    if (present)
        values = co_await proxy.settings().read();
    if (process || adoptedPid)
        co_return; // a start came in between
    if (!present || proxy.settings().pointsAt(values, port)) {
        adoptedPid = pid;
        proxyMode = true;
        proxyPort = port;
        unrouted = !present;
        // Our own proxy without a saved file (it was set aside): the switch saves "no
        // proxy" as what to put back, so that a stop does not leave a dead port behind.
        if (present && !QFile::exists(SystemProxy::proxyPrev()))
            co_await proxy.setProxy(port);
        co_return;
    }
    co_await killStale(*processes, pidFile(), exe());
    co_await restoreSystem();
}

QCoro::Task<std::optional<std::array<qint64, 2>>> DesktopCore::traffic() {
    co_return std::nullopt;
}

QCoro::Task<QString> DesktopCore::lastError() {
    co_return lastErrorOf(logBuffer.text());
}

QCoro::Task<QString> DesktopCore::log() {
    co_return logBuffer.text();
}

quint16 DesktopCore::unroutedPort() const {
    return unrouted && proxyMode ? proxyPort : 0;
}

QString DesktopCore::note() const {
    const QString certificate = noteOf(logBuffer.text(), false);
    if (!certificate.isEmpty() || !proxyMode)
        return certificate;
    if (proxy.absent() && proxyPort)
        return u"В этом сеансе нет системного прокси, который Тамрик умеет включить: ядро "
               u"работает как HTTP-прокси на 127.0.0.1:%1 — укажите его в настройках нужных "
               u"программ."_s.arg(proxyPort);
#ifndef Q_OS_WIN
    // The Linux product's rights for the whole computer are root's.
    if (opts.system == System::native)
        return u"Режим без прав администратора: защищены браузеры и программы, которые берут "
               u"системный прокси. Для защиты всего компьютера запустите Тамрик от имени root."_s;
#endif
    return noteOf(logBuffer.text(), true);
}

} // namespace tamrik
