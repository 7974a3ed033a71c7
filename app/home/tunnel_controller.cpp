#include "tunnel_controller.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/log.h"
#include "core/log_buffer.h"
#include "home_texts.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>

namespace tamrik {

namespace {

bool runs(TunnelState s) {
    return s == TunnelState::Up || s == TunnelState::On || s == TunnelState::NoLink;
}

} // namespace

TunnelController::TunnelController(Core& c, Service& s, HomeTiming t, Toasts& bar,
                                   QObject* parent)
    : QObject(parent), core(c), service(s), timing(std::move(t)), toasts(bar) {
    pollTimer.setInterval(timing.pollMs);
    // A poll of whole seconds ticks on the second, as the app's other whole-second timers
    // do (the companion's wake check), so that an idle app wakes once for both.
    if (timing.pollMs % 1000 == 0)
        pollTimer.setTimerType(Qt::VeryCoarseTimer);
    // A tick does not wait for the read of the tick before.
    connect(&pollTimer, &QTimer::timeout, this, &TunnelController::tick);
}

TunnelController::~TunnelController() {
    if (qGuiApp)
        QObject::disconnect(qGuiApp, nullptr, this, nullptr);
    pollTimer.stop();
}

void TunnelController::followLifecycle() {
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &TunnelController::lifecycleChanged);
}

void TunnelController::startPolling() {
    pollTimer.start();
}

qint64 TunnelController::now() const {
    return timing.nowMs ? timing.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void TunnelController::moveTo(State next) {
    if (next != where)
        qCDebug(logHome).noquote() << "tunnel:" << QMetaEnum::fromType<State>().valueToKey(int(next));
    where = next;
    emit changed();
}

bool TunnelController::busy() const {
    switch (where) {
    case State::Fetching:
    case State::Launching:
    case State::Checking:
    case State::Stopping:
        return true;
    case State::Off:
    case State::Starting:
    case State::Up:
    case State::On:
    case State::NoLink:
        return false;
    }
    return false;
}

bool TunnelController::running() const {
    // A disconnect shows the lines of the tunnel it stops until the stop is done.
    return runs(where) || where == State::Checking ||
           (where == State::Stopping && runs(beforeStop));
}

TunnelState TunnelController::restingState(CoreState read, State before) {
    switch (read) {
    case CoreState::stopped:
        return State::Off;
    case CoreState::starting:
        return State::Starting;
    case CoreState::started:
        return runs(before) ? before : State::Up;
    }
    return State::Off;
}

// What the core put right on its own is said once, in its own words.
void TunnelController::tellMended() {
    if (const QString mended = core.takeMended(); !mended.isEmpty())
        toasts.show(mended);
}

// The poll of the tunnel core; every failure is swallowed, the next tick tries again.
// While a connect or disconnect is under way the tunnel's state is that routine's to
// set: the poll then only keeps the counters.
QCoro::Task<> TunnelController::readCore() {
    QPointer<TunnelController> self(this);
    try {
        const CoreState s = co_await core.state();
        if (!self)
            co_return;
        follow(s);
        Traffic t;
        if (s == CoreState::started && core.countsTraffic()) {
            t = co_await core.traffic();
            if (!self)
                co_return;
        }
        keepTraffic(t);
    } catch (...) {
    }
}

// The one-second tick. Most ticks of an idle app find nothing to wait for: a core that
// tells its state at once, with no counters to read, is followed here without a task.
void TunnelController::tick() {
    try {
        const std::optional<CoreState> s = core.stateAtOnce();
        if (!s || (*s == CoreState::started && core.countsTraffic())) {
            detach(readCore());
            return;
        }
        follow(*s);
        keepTraffic(std::nullopt);
    } catch (...) {
    }
}

// What a reading of the core changes: the state it shows when nothing is under way, and
// the link checks it starts.
void TunnelController::follow(CoreState s) {
    tellMended();
    if (!busy()) {
        const State next = restingState(s, where);
        if (next != where) {
            const bool freshStart = s == CoreState::started;
            moveTo(next);
            if (freshStart)
                detach(recheck());
        }
    }
    if (isResumed && s == CoreState::started && (where == State::Up || where == State::NoLink) &&
        (now() - checkedAt) / 1000 > timing.recheckSeconds - 1)
        detach(recheck());
}

// The counters as read; a change redraws.
void TunnelController::keepTraffic(const Traffic& t) {
    if (t != trafficCount) {
        trafficCount = t;
        emit changed();
    }
}

QCoro::Task<> TunnelController::recheck() {
    if (isChecking || !runs(where))
        co_return;
    QPointer<TunnelController> self(this);
    isChecking = true;
    checkedAt = now();
    try {
        const bool up = co_await service.online();
        if (!self)
            co_return;
        if (runs(where))
            moveTo(up ? State::On : State::NoLink);
        if (up && running())
            emit linkUp();
    } catch (...) {
    }
    if (self)
        isChecking = false;
}

QCoro::Task<> TunnelController::readThenRecheck() {
    QPointer<TunnelController> self(this);
    co_await readCore();
    if (self)
        co_await recheck();
}

// A connect's steps.

bool TunnelController::beginConnect() {
    if (where != State::Off)
        return false;
    moveTo(State::Fetching);
    return true;
}

QCoro::Task<bool> TunnelController::launch(QString config) {
    QPointer<TunnelController> self(this);
    const quint64 turn = signOutTurn;
    connectError.clear();
    cameUp = false;
    moveTo(State::Launching);
    co_await core.start(config);
    if (!self || signOutTurn != turn)
        co_return false;
    // The start has just reported its result: read the state at once, then every 500 ms
    // while it reads starting (at most 40 times).
    CoreState s = co_await core.state();
    if (!self || signOutTurn != turn)
        co_return false;
    for (int i = 0; i < 40 && s == CoreState::starting; ++i) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(timing.startPollMs));
        if (!self || signOutTurn != turn)
            co_return false;
        s = co_await core.state();
        if (!self || signOutTurn != turn)
            co_return false;
    }
    if (s == CoreState::stopped) {
        const QString last = co_await core.lastError();
        // The engine's words stay in its log; the user reads what they mean.
        throw AppError(last.trimmed().isEmpty() ? homeText::coreStoppedSilently
                                                : engineReason(last));
    }
    cameUp = s == CoreState::started;
    moveTo(State::Checking);
    checkedAt = now();
    const bool up = co_await service.online();
    co_return up;
}

QCoro::Task<> TunnelController::settle(bool online) {
    QPointer<TunnelController> self(this);
    // What the launch saw last, should this read fail.
    CoreState s = CoreState::started;
    try {
        s = co_await core.state();
        if (!self)
            co_return;
        if (s == CoreState::started && core.countsTraffic()) {
            const Traffic t = co_await core.traffic();
            if (!self)
                co_return;
            if (t != trafficCount)
                trafficCount = t;
        } else {
            trafficCount.reset();
        }
    } catch (...) {
    }
    if (!self)
        co_return;
    tellMended();
    moveTo(s == CoreState::started ? (online ? State::On : State::NoLink) : restingState(s, where));
}

void TunnelController::connectFailed(const QString& error) {
    tellMended();
    connectError = error;
    emit changed();
    toasts.show(homeText::connectFailed.arg(connectError));
}

QCoro::Task<> TunnelController::dropConnect(bool stopCore) {
    QPointer<TunnelController> self(this);
    CoreState s = CoreState::stopped;
    if (stopCore) {
        // Whatever the start launched is stopped: no tunnel is left for an account that
        // is gone.
        try {
            co_await core.stop();
        } catch (...) {
        }
        if (!self)
            co_return;
        try {
            s = co_await core.state();
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    tellMended();
    moveTo(restingState(s, State::Off));
}

QCoro::Task<> TunnelController::disconnect() {
    QPointer<TunnelController> self(this);
    beforeStop = where;
    moveTo(State::Stopping);
    try {
        co_await core.stop();
    } catch (...) {
        if (self) {
            tellMended();
            moveTo(beforeStop);
        }
        throw;
    }
    if (!self)
        co_return;
    std::optional<CoreState> s;
    try {
        s = co_await core.state();
        if (!self)
            co_return;
        Traffic t;
        if (*s == CoreState::started && core.countsTraffic()) {
            t = co_await core.traffic();
            if (!self)
                co_return;
        }
        trafficCount = t;
    } catch (...) {
    }
    if (!self)
        co_return;
    tellMended();
    moveTo(s ? restingState(*s, beforeStop) : beforeStop);
}

QCoro::Task<> TunnelController::waitStopped() {
    QPointer<TunnelController> self(this);
    for (int i = 0; i < 20; ++i) {
        CoreState s = CoreState::started;
        try {
            s = co_await core.state();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (s == CoreState::stopped)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(timing.stopPollMs));
        if (!self)
            co_return;
    }
}

void TunnelController::takeAsStopped() {
    if (!busy())
        moveTo(State::Off);
}

QCoro::Task<> TunnelController::stopForSignOut() {
    // A connect under way stops at its next step from here on.
    ++signOutTurn;
    try {
        co_await core.stop();
    } catch (...) {
    }
}

void TunnelController::signedOut() {
    moveTo(where == State::On || where == State::NoLink ? State::Up : where);
}

QCoro::Task<> TunnelController::checkBattery() {
    QPointer<TunnelController> self(this);
    try {
        const bool free = co_await core.batteryFree();
        if (self && free != isBatteryFree) {
            isBatteryFree = free;
            emit batteryChanged();
        }
    } catch (...) {
    }
}

QCoro::Task<> TunnelController::requestBatteryFree() {
    return core.requestBatteryFree();
}

void TunnelController::lifecycleChanged(Qt::ApplicationState state) {
    const bool wasResumed = isResumed;
    isResumed = state == Qt::ApplicationActive;
    if (!isResumed || wasResumed)
        return;
    emit cameBack();
    detach(checkBattery());
    detach(readThenRecheck());
}

} // namespace tamrik
