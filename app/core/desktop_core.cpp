#include "desktop_core.h"

#include "base/error.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "config_rewrite.h"
#include "housekeeping.h"
#include "waits.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpSocket>
#include <memory>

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
} // namespace

DesktopCore::DesktopCore() : DesktopCore(Options{}) {}

DesktopCore::DesktopCore(Options options) : opts(std::move(options)), lastAliveCheck(now()) {}

DesktopCore::~DesktopCore() {
    // Never stop the engine here: it outlives the app on purpose. Only let go of it.
    if (process) {
        process->disconnect(this);
        process->setParent(nullptr);
    }
}

QDateTime DesktopCore::now() const {
    return opts.now ? opts.now() : QDateTime::currentDateTime();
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

QCoro::Task<bool> DesktopCore::isAdmin() {
    if (!admin)
        admin = co_await elevated();
    co_return *admin;
}

QCoro::Task<> DesktopCore::restoreProxy() {
    const bool found = co_await proxy.restoreProxy();
    if (found)
        proxyMode = false;
}

QCoro::Task<> DesktopCore::restoreQuietly() {
    // Nobody waits for the exit watch: its failure leaves the saved file for the next try.
    try {
        co_await restoreProxy();
    } catch (...) {
    }
}

// Terminate, give it 5 seconds, then kill. The handle is no longer in `process`.
QCoro::Task<> DesktopCore::endProcess(QProcess* raw) {
    QPointer<QProcess> proc(raw);
    if (proc->state() != QProcess::NotRunning) {
#ifdef Q_OS_WIN
        // Qt's terminate() on Windows only posts WM_CLOSE, which a console engine never
        // reads: every stop would sit out the whole wait. The engine's own way to be ended
        // there is TerminateProcess.
        proc->kill();
#else
        proc->terminate();
#endif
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
    adoptedPid.reset();
    if (process)
        co_await stop();
    co_await killStale(pidFile());

    const QString exePath = exe();
    // A folder of that name is no engine either.
    if (!QFileInfo(exePath).isFile())
        throw AppError(u"Не найден "_s + exePath + u" — переустановите приложение"_s);
    supportDir();
    json decoded = json::parse(config.toStdString());
    if (!decoded.is_object())
        throw TypeError(u"Настройки ядра — не объект JSON"_s);

    const bool adminRights = co_await isAdmin();
    proxyMode = !adminRights;
    quint16 port = 0;
    if (proxyMode)
        port = co_await freePort();
    rewriteConfig(decoded, proxyMode, port);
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
    watch(proc);
    proc->start(QIODevice::ReadWrite);
    const bool launched = co_await qCoro(*proc).waitForStarted(30s);
    if (!launched) {
        const QString why = proc->errorString();
        starting = false;
        proc->disconnect(this);
        proc->deleteLater();
        throw AppError(u"Не получилось запустить "_s + exePath + u": "_s + why);
    }
    proc->closeWriteChannel(); // the engine reads nothing from us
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

    co_await QCoro::sleepFor(settle);
    if (process == proc)
        starting = false;
    if (process != proc)
        throw AppError(u"Ядро не запустилось: "_s + lastErrorOf(logBuffer.text()));
    if (!proxyMode)
        co_return;

    const Outcome outcome = co_await failureOf(probeAndSwitch(proc, port));
    const std::exception_ptr failure = outcome.failure;
    if (failure) {
        co_await stop();
        std::rethrow_exception(failure);
    }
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
                       logBuffer.text().trimmed());
    probe.abort();
    co_await proxy.setProxy(port);
    // An engine that died while the proxy was being switched would leave it pointing at
    // nothing: its exit watch may have restored before the switch was done.
    if (process != proc)
        throw AppError(u"Ядро не запустилось: "_s + lastErrorOf(logBuffer.text()));
}

QCoro::Task<> DesktopCore::stop() {
    if (adoptedPid) {
        adoptedPid.reset();
        co_await killStale(pidFile());
    }
    // Taken first, so the exit watch of this process does nothing.
    QProcess* proc = process.data();
    process = nullptr;
    if (proc)
        co_await endProcess(proc);
    const QString pid = pidFile();
    if (QFile::exists(pid))
        QFile::remove(pid);
    co_await restoreProxy();
}

QCoro::Task<CoreState> DesktopCore::state() {
    if (process)
        co_return starting ? CoreState::starting : CoreState::started;

    if (adoptedPid && lastAliveCheck.secsTo(now()) >= aliveEverySecs) {
        lastAliveCheck = now(); // before the wait, so overlapping polls check once
        const qint64 pid = *adoptedPid;
        const bool alive = co_await engineAlive(pid);
        if (!alive) {
            if (adoptedPid == pid)
                adoptedPid.reset();
            co_await restoreProxy();
        }
    }

    if (!adoptChecked) {
        adoptChecked = true; // before the wait, so the check runs once
        const QString pidPath = pidFile();
        const auto pid = QFile::exists(pidPath) ? readPid(pidPath) : std::nullopt;
        bool alive = false;
        if (pid)
            alive = co_await engineAlive(*pid);
        if (alive && !process) {
            adoptedPid = *pid;
            proxyMode = QFile::exists(SystemProxy::proxyPrev());
        } else if (!alive) {
            // Undoes a proxy left on by a run that ended abruptly.
            co_await restoreProxy();
        }
    }

    if (process)
        co_return starting ? CoreState::starting : CoreState::started;
    co_return adoptedPid ? CoreState::started : CoreState::stopped;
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

QString DesktopCore::note() const {
    return noteOf(logBuffer.text(), proxyMode);
}

} // namespace tamrik
