#include "tunnel_controller.h"

#include "base/detach.h"
#include "base/error.h"
#include "home_failures.h"
#include "home_texts.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>

namespace tamrik {

using namespace homeFailure;

TunnelController::TunnelController(Core& c, HomeBackend b, HomeTiming t, Toasts& bar,
                                   AccountForTunnel a, QObject* parent)
    : QObject(parent), core(c), backend(std::move(b)), timing(std::move(t)), toasts(bar),
      account(std::move(a)) {
    pollTimer.setInterval(timing.pollMs);
    // A tick does not wait for the read of the tick before.
    connect(&pollTimer, &QTimer::timeout, this, [this] { detach(readCore()); });
}

TunnelController::~TunnelController() {
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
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

// The poll of the tunnel core; every failure is swallowed, the next tick tries again.
QCoro::Task<> TunnelController::readCore() {
    QPointer<TunnelController> self(this);
    try {
        const CoreState s = co_await core.state();
        if (!self)
            co_return;
        if (s != coreState) {
            const bool freshStart = s == CoreState::started && !isBusy;
            coreState = s;
            if (s != CoreState::started)
                onlineState = Online::unchecked;
            emit changed();
            if (freshStart)
                detach(recheck());
        }
        if (isResumed && s == CoreState::started && onlineState != Online::yes &&
            (now() - checkedAt) / 1000 > timing.recheckSeconds - 1)
            detach(recheck());
        Traffic t;
        if (s == CoreState::started) {
            t = co_await core.traffic();
            if (!self)
                co_return;
        }
        if (t != trafficCount) {
            trafficCount = t;
            emit changed();
        }
    } catch (...) {
    }
}

QCoro::Task<> TunnelController::recheck() {
    if (isChecking || isBusy || coreState != CoreState::started)
        co_return;
    QPointer<TunnelController> self(this);
    isChecking = true;
    checkedAt = now();
    try {
        const bool up = co_await backend.online();
        if (!self)
            co_return;
        if (coreState == CoreState::started) {
            onlineState = up ? Online::yes : Online::no;
            emit changed();
            if (up && !account.hasRecord())
                detach(account.reloadRecord());
        }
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

// Connect and disconnect.
QCoro::Task<> TunnelController::toggle() {
    const std::optional<Access> link = account.access();
    if (isBusy || !link)
        co_return;
    QPointer<TunnelController> self(this);
    isBusy = true;
    emit changed();
    const Access access = *link;
    // Once the user has signed out (or another account is in), this connect is no one's:
    // it stops at its next step, and whatever its start launched is stopped.
    const quint64 turn = signOutTurn;
    const auto accountGone = [this, turn, access] {
        return signOutTurn != turn || account.access() != access;
    };
    struct AccountGone {};
    const auto stillTheAccount = [&] {
        if (accountGone())
            throw AccountGone{};
    };
    std::exception_ptr failure;
    bool refused = false;  // a 403: the account may not connect now
    bool launched = false; // the core was asked to start
    try {
        if (coreState != CoreState::stopped) {
            co_await core.stop();
            if (!self)
                co_return;
        } else {
            QString config;
            std::exception_ptr fetchFailure;
            try {
                config = co_await backend.xray(access, account.ads());
            } catch (...) {
                fetchFailure = std::current_exception();
            }
            if (!self)
                co_return;
            stillTheAccount();
            if (!fetchFailure) {
                co_await account.keepConfig(config);
                if (!self)
                    co_return;
                stillTheAccount();
            } else {
                const int status = apiStatus(fetchFailure);
                if (status == 403) {
                    refused = true;
                    co_await account.reloadRecord();
                    if (!self)
                        co_return;
                    stillTheAccount();
                    toasts.show(serviceMessage(fetchFailure));
                } else if (status >= 0) {
                    std::rethrow_exception(fetchFailure);
                } else {
                    // No connection, a time-out or an unreadable answer: the configuration
                    // of an earlier run still serves.
                    config = account.keptConfig();
                    if (config.isEmpty())
                        std::rethrow_exception(fetchFailure);
                }
            }
            if (!refused) {
                onlineState = Online::unchecked;
                connectError.clear();
                emit changed();
                launched = true;
                co_await core.start(config);
                if (!self)
                    co_return;
                stillTheAccount();
                // The start has just reported its result: read the state at once, then
                // every 500 ms while it reads starting (at most 40 times).
                CoreState s = co_await core.state();
                if (!self)
                    co_return;
                stillTheAccount();
                for (int i = 0; i < 40 && s == CoreState::starting; ++i) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(timing.startPollMs));
                    if (!self)
                        co_return;
                    stillTheAccount();
                    s = co_await core.state();
                    if (!self)
                        co_return;
                    stillTheAccount();
                }
                if (s == CoreState::stopped) {
                    const QString last = co_await core.lastError();
                    throw AppError(last.isEmpty() ? homeText::coreStoppedSilently : last);
                }
                coreState = s;
                checkedAt = now();
                const bool up = co_await backend.online();
                if (!self)
                    co_return;
                stillTheAccount();
                onlineState = up ? Online::yes : Online::no;
                emit changed();
                detach(account.reloadRecord());
            }
        }
        if (!refused) {
            co_await readCore();
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (launched && accountGone()) {
        // Signed out while connecting: no failure to show on the welcome screen, and no
        // tunnel left running for an account that is gone.
        failure = nullptr;
        try {
            co_await core.stop();
        } catch (...) {
        }
        if (!self)
            co_return;
        co_await readCore();
        if (!self)
            co_return;
    } else if (accountGone()) {
        failure = nullptr;
    }
    if (failure) {
        connectError = errorMessage(failure);
        emit changed();
        toasts.show(homeText::connectFailed + connectError);
    }
    isBusy = false;
    emit changed();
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
    onlineState = Online::unchecked;
    emit changed();
}

// Ad blocking.
QCoro::Task<> TunnelController::setAds(bool on) {
    if (isBusy)
        co_return;
    QPointer<TunnelController> self(this);
    const bool saved = co_await account.saveAds(on);
    if (!self || !saved || coreState == CoreState::stopped)
        co_return;
    // Restart, so the service hands out a configuration for the new setting; a sign-out
    // meanwhile ends the restart.
    const quint64 turn = signOutTurn;
    co_await toggle();
    if (!self || signOutTurn != turn)
        co_return;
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
    if (signOutTurn != turn)
        co_return;
    coreState = CoreState::stopped;
    co_await toggle();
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
    detach(account.reloadRecord());
    detach(checkBattery());
    detach(readThenRecheck());
}

} // namespace tamrik
