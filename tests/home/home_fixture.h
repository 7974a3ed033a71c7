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

// The stand-ins' pauses under way. A test may end while a call still waits (a start or a
// record that "never" comes); its fixture then ends them all (endPauses), so that the
// suspended callers run on to their end and free their frames instead of staying
// suspended for good.
inline QList<QPointer<QTimer>>& pausesUnderWay() {
    static QList<QPointer<QTimer>> timers;
    return timers;
}

inline QCoro::Task<> pause(int ms) {
    if (ms <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    pausesUnderWay() << &timer;
    timer.start(ms);
    co_await timer;
    pausesUnderWay().removeAll(&timer);
}

// Ends every pause under way and lets what waited on them finish. Call it once the
// controller is gone and while the stand-ins still live.
inline void endPauses() {
    for (int round = 0; round < 100 && !pausesUnderWay().isEmpty(); ++round) {
        for (const QPointer<QTimer>& timer : pausesUnderWay())
            if (timer)
                timer->start(0);
        QTest::qWait(10);
    }
}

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

private:
    std::deque<CoreState> script;

public:
    QStringList configs; // what start() was given
    int stops = 0;
    int stateReads = 0;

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
    QCoro::Task<CoreState> state() override {
        ++stateReads;
        if (!script.empty()) {
            current = script.front();
            script.pop_front();
        }
        co_return current;
    }
    QCoro::Task<Traffic> traffic() override { co_return Traffic(counters); }
    QCoro::Task<QString> lastError() override { co_return QString(lastLine); }
    QCoro::Task<QString> log() override { co_return QString(); }
    QString note() const override { return noteText; }
    QCoro::Task<bool> batteryFree() override { co_return freeToRun; }
    QCoro::Task<> requestBatteryFree() override { co_return; }
};

// The service and the device as a script. Each answer is a value or a failure to throw;
// every call is recorded.
struct ScriptedService {
    QString config = QStringLiteral("{\"fresh\":true}");
    std::exception_ptr xrayFailure;
    QList<bool> xrayCalls; // the ads flag of each

    tamrik::Json infoData = tamrik::Json::object();
    std::exception_ptr infoFailure;
    QString expiredToken; // info() for this token answers 404
    int infoCalls = 0;

    bool up = true;
    int onlineCalls = 0;
    int onlineDelayMs = 0;

    std::optional<Access> registered;
    std::exception_ptr registerFailure;
    int registerCalls = 0;
    int registerDelayMs = 0;

    std::optional<Access> byCode;
    std::exception_ptr codeFailure;
    QStringList codes;

    QString paidText = QStringLiteral("Отмечено");
    std::exception_ptr paidFailure;
    int paidCalls = 0;

    std::exception_ptr deleteFailure;
    int deleteCalls = 0;

    QStringList updateSites;
    QString updateShows;
    std::exception_ptr updateFailure;
    int updateDelayMs = 0;

    int delayMs = 0; // every service call waits this long

    QCoro::Task<QString> xray(Access, bool ads) {
        xrayCalls << ads;
        co_await pause(delayMs);
        if (xrayFailure)
            std::rethrow_exception(xrayFailure);
        co_return QString(config);
    }
    QCoro::Task<Info> info(Access access) {
        ++infoCalls;
        co_await pause(delayMs);
        if (!expiredToken.isEmpty() && access.token == expiredToken)
            throw ApiError(QStringLiteral("Нет такого входа"), 404);
        if (infoFailure)
            std::rethrow_exception(infoFailure);
        co_return Info(infoData);
    }
    QCoro::Task<bool> online() {
        ++onlineCalls;
        co_await pause(onlineDelayMs);
        co_return up;
    }
    QCoro::Task<Access> registerDevice(QString, QString) {
        ++registerCalls;
        co_await pause(registerDelayMs);
        if (registerFailure)
            std::rethrow_exception(registerFailure);
        co_return Access(*registered);
    }
    QCoro::Task<Access> code(QString c) {
        codes << c;
        co_await pause(delayMs);
        if (codeFailure)
            std::rethrow_exception(codeFailure);
        co_return Access(*byCode);
    }
    QCoro::Task<QString> paid(Access) {
        ++paidCalls;
        co_await pause(delayMs);
        if (paidFailure)
            std::rethrow_exception(paidFailure);
        co_return QString(paidText);
    }
    QCoro::Task<> deleteAccount(Access) {
        ++deleteCalls;
        co_await pause(delayMs);
        if (deleteFailure)
            std::rethrow_exception(deleteFailure);
    }
    QCoro::Task<> installUpdate(QString site, std::function<void(QString)> show) {
        updateSites << site;
        co_await pause(updateDelayMs);
        if (updateFailure)
            std::rethrow_exception(updateFailure);
        show(updateShows);
    }

    // The controller's view of this script; the script outlives every controller.
    HomeBackend backend() {
        HomeBackend b;
        b.registerDevice = [this](QString id, QString n) { return registerDevice(id, n); };
        b.code = [this](QString c) { return code(c); };
        b.info = [this](Access a) { return info(a); };
        b.xray = [this](Access a, bool ads) { return xray(a, ads); };
        b.paid = [this](Access a) { return paid(a); };
        b.deleteAccount = [this](Access a) { return deleteAccount(a); };
        b.online = [this] { return online(); };
        b.deviceId = []() -> QCoro::Task<QString> { co_return QString(64, u'a'); };
        b.deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("Windows"); };
        b.installUpdate = [this](QString site, std::function<void(QString)> show) {
            return installUpdate(site, show);
        };
        return b;
    }
};

template <class E> std::exception_ptr fail(E e) {
    return std::make_exception_ptr(std::move(e));
}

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
