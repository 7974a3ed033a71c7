#pragma once

// Stand-ins the home tests hand the controller: a scripted tunnel core, a scripted
// service, a credential store in memory, and a fresh preferences folder per test.

#include "await.h"
#include "api/api_error.h"
#include "base/error.h"
#include "base/support_dir.h"
#include "core/core.h"
#include "home/home_state.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "scripted_service.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <deque>
#include <memory>

namespace hometest {

using namespace tamrik;

using tamrik::test::endPauses;
using tamrik::test::fail;
using tamrik::test::pause;

// The tunnel core as a script: start() moves to `startsAs` and queues `whileStarting`,
// which state() plays one a call before settling on the last; stop() moves to stopped.
// (Values are returned as copies: a task's co_return of a named member moves from it.)
class ScriptedCore : public Core {
public:
    CoreState current = CoreState::stopped;
    CoreState startsAs = CoreState::started;
    std::deque<CoreState> whileStarting;
    QString lastLine;
    QString noteText;
    Traffic counters;
    QString startFailure; // start() throws this when set
    QString stopFailure;  // stop() throws this when set
    int startDelayMs = 0;
    int stopDelayMs = 0;
    bool stopLeavesRunning = false; // the engine does not report stopped after stop()
    bool freeToRun = true;
    bool toldAtOnce = false; // stateAtOnce() reads as state() does, instead of none
    bool counts = true;      // countsTraffic()

private:
    std::deque<CoreState> script;

    CoreState read() {
        ++stateReads;
        if (!script.empty()) {
            current = script.front();
            script.pop_front();
        }
        return current;
    }

public:
    QStringList configs; // what start() was given
    int stops = 0;
    int stateReads = 0;
    int trafficReads = 0;

    QCoro::Task<> start(QString config) override {
        configs << config;
        co_await pause(startDelayMs);
        if (!startFailure.isEmpty())
            throw AppError(startFailure);
        current = startsAs;
        script = whileStarting;
    }
    QCoro::Task<> stop() override {
        ++stops;
        co_await pause(stopDelayMs);
        if (!stopFailure.isEmpty())
            throw AppError(stopFailure);
        if (!stopLeavesRunning) {
            // A stopped engine does not come up later.
            current = CoreState::stopped;
            script.clear();
        }
    }
    QCoro::Task<CoreState> state() override { co_return read(); }
    std::optional<CoreState> stateAtOnce() override {
        return toldAtOnce ? std::optional(read()) : std::nullopt;
    }
    QCoro::Task<Traffic> traffic() override {
        ++trafficReads;
        co_return Traffic(counters);
    }
    bool countsTraffic() const override { return counts; }
    QCoro::Task<QString> lastError() override { co_return QString(lastLine); }
    QCoro::Task<QString> log() override { co_return QString(); }
    QString note() const override { return noteText; }
    QCoro::Task<bool> batteryFree() override { co_return freeToRun; }
    QCoro::Task<> requestBatteryFree() override { co_return; }
};

// The service and this computer as a script: the service of both rooms, with the device
// identity and the update's hand-over beside it.
struct ScriptedService : tamrik::test::ScriptedService {
    QStringList updateSites;
    QString updateShows;
    std::exception_ptr updateFailure;
    int updateDelayMs = 0;

    QCoro::Task<> installUpdate(QString site, std::function<void(QString)> show) {
        updateSites << site;
        co_await pause(updateDelayMs);
        if (updateFailure)
            std::rethrow_exception(updateFailure);
        show(updateShows);
    }

    // This computer as the controller sees it; the script outlives every controller.
    HomeDevice device() {
        HomeDevice d;
        d.id = []() -> QCoro::Task<QString> { co_return QString(64, u'a'); };
        d.name = []() -> QCoro::Task<QString> { co_return QStringLiteral("Windows"); };
        d.installUpdate = [this](QString site, std::function<void(QString)> show) {
            return installUpdate(site, show);
        };
        return d;
    }
};

// The credential store, in memory.
class MemorySecrets : public SecretStore {
public:
    QHash<QString, QString> entries;
    QCoro::Task<Result> read(QString key) override {
        Result r;
        r.ok = entries.contains(key);
        r.missing = !r.ok;
        r.value = entries.value(key);
        co_return r;
    }
    QCoro::Task<Result> write(QString key, QString value) override {
        entries.insert(key, value);
        co_return Result{true, false, {}, {}};
    }
    QCoro::Task<Result> remove(QString key) override {
        entries.remove(key);
        co_return Result{true, false, {}, {}};
    }
};

// A fresh preferences folder and credential store; values set before the controller
// starts stand for what an earlier run left.
struct Store {
    QTemporaryDir dir;
    MemorySecrets* secrets = nullptr;

    Store() {
        setSupportDirOverride(dir.path());
        auto mem = std::make_unique<MemorySecrets>();
        secrets = mem.get();
        setSecretStore(std::move(mem));
        Preferences::reset();
    }
    ~Store() {
        Preferences::reset();
        setSecretStore(nullptr);
        setSupportDirOverride(QString());
    }
    Preferences& prefs() { return *tamrik::test::await(Preferences::instance()); }
};

inline Access someAccess() {
    return Access{QStringLiteral("https://api.tamrik.example"), QStringLiteral("tok123"),
                  QString(64, u'a')};
}

// Whether the tunnel runs, whatever its link check says.
inline bool tunnelRuns(TunnelState s) {
    return s == TunnelState::Up || s == TunnelState::On || s == TunnelState::NoLink;
}

// Short clocks, so no test waits for the product's seconds.
inline HomeTiming quickTiming(std::function<qint64()> clock = {}) {
    HomeTiming t;
    t.pollMs = 20;
    t.startPollMs = 1;
    t.stopPollMs = 1;
    t.toastMs = 50;
    t.nowMs = std::move(clock);
    return t;
}

// Records every toast the controller asks for, in order.
struct ToastLog {
    QStringList seen;
    explicit ToastLog(HomeState& home) {
        QObject::connect(home.toasts(), &Toasts::asked, home.toasts(),
                         [this](const QString& t) { seen << t; });
    }
};

} // namespace hometest
