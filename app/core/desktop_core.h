#pragma once

#include "core.h"
#include "housekeeping.h"
#include "log_buffer.h"
#include "system_proxy.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>

namespace tamrik {

// Which mode the core's starts take.
enum class TunnelMode {
    byRights, // the product's: TUN mode with administrator rights, else proxy mode
    proxy,    // proxy mode whatever the rights (tests and builds of the product for them)
};

// The desktop tunnel core: runs the engine as a child process with the service's
// configuration, keeps its output as the connection log, switches the system proxy in
// proxy mode and adopts an engine left running by an earlier run. It lives for the
// whole run and never stops the engine on its own.
class DesktopCore : public QObject, public Core {
    Q_OBJECT

public:
    struct Options {
        // The engine's folder; empty: the folder of the running executable.
        QString engineDir;
        // The clock of the state check's spans (the adopted engine's liveness, a restore's
        // retry); empty: the system clock.
        std::function<QDateTime()> now;
        // Who answers about processes, rights and the proxy setting. DesktopCore() (the
        // product's) takes this platform's own.
        System system = System::windowsTools;
        TunnelMode mode = TunnelMode::byRights;
    };

    DesktopCore();
    explicit DesktopCore(Options options);
    ~DesktopCore() override;

    QCoro::Task<> start(QString config) override;
    QCoro::Task<> stop() override;
    // The state the core is in, after the housekeeping of poll().
    QCoro::Task<CoreState> state() override;
    std::optional<CoreState> stateAtOnce() override;
    // Always none: the engine's counters are not read.
    QCoro::Task<std::optional<std::array<qint64, 2>>> traffic() override;
    bool countsTraffic() const override { return false; }
    QCoro::Task<QString> lastError() override;
    QCoro::Task<QString> log() override;
    QString note() const override;
    quint16 unroutedPort() const override;
    QString takeMended() override;

    // The engine's path, computed afresh from the engine folder at every use.
    QString exe() const;

private:
    QString pidFile() const;
    QString configFile() const;
    QCoro::Task<bool> isAdmin();
    // Whether this core sets up TUN mode's network itself (the product on Linux, whose
    // engine makes the adapter and nothing more).
    bool routesTun() const;
    // The port of our HTTP inbound in a written configuration, or 0.
    static quint16 portInConfig(const QString& path);
    // Whether a written configuration ends with our TUN inbound.
    static bool tunInConfig(const QString& path);
    QCoro::Task<> routeIntoAdapter(QProcess* proc);
    QCoro::Task<> afterSettle(QProcess* proc, quint16 port);
    // Puts the system back as it was before a start: TUN mode's routes, the proxy.
    QCoro::Task<> restoreSystem();
    QCoro::Task<> restoreProxy();
    QCoro::Task<> restoreQuietly();
    QCoro::Task<> adopt(qint64 pid);
    // What every state query first does while nothing runs of ours: the first one adopts
    // an engine an earlier run left (or puts the user's proxy back); later ones check an
    // adopted engine's liveness now and then and retry a restore that failed.
    QCoro::Task<> poll();
    // The checks of poll() that fall due with time.
    bool aliveCheckDue() const;
    bool restoreRetryDue() const;
    bool restoreWaits();
    // The state as this core holds it, with no work done.
    CoreState current() const;
    static void askToEnd(QProcess* proc);
    QCoro::Task<> endProcess(QProcess* proc, bool asked = false);
    QCoro::Task<> probeAndSwitch(QProcess* proc, quint16 port);
    void watch(QProcess* proc);
    QDateTime now() const;
    qint64 secsSince(const QDateTime& then) const;
    QString stopReason(const QString& silent = QStringLiteral("ядро остановилось без объяснения")) const;

    Options opts;
    std::unique_ptr<EngineProcesses> processes;
    SystemProxy proxy;
    QPointer<QProcess> process;
    bool starting = false;
    LogBuffer logBuffer;
    bool proxyMode = false;
    quint16 proxyPort = 0;
    // The engine serves on proxyPort, but this session has no proxy setting to point at it.
    bool unrouted = false;
    // Whether TUN mode's routes may be set (by this run, or by a run whose engine was
    // adopted or found gone); the restore takes them back.
    bool tunRoutes = false;
    std::optional<bool> admin;
    std::optional<qint64> adoptedPid;
    bool adoptChecked = false;
    QDateTime lastAliveCheck;
    // When the proxy was last put back (or tried), or the saved file last looked for; a
    // failed restore is tried again by the state check while nothing runs.
    QDateTime lastRestoreTry;
    // Where the saved proxy file lies, found once for the idle look: finding the support
    // folder asks the system for paths (and on Windows reads the host's version block).
    QString savedFile;
    // A damaged saved proxy file set aside, not told yet.
    QString mended;
    // Counts starts and stops: a start that sees it change was stopped or overtaken and
    // ends what it launched.
    quint64 generation = 0;
    // Starts and stops under way: the state check's retry of a restore waits for them.
    int operations = 0;
};

} // namespace tamrik
