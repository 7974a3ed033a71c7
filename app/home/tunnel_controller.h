#pragma once

#include "core/core.h"
#include "home_backend.h"
#include "home_sides.h"
#include "ui/toasts.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <optional>

namespace tamrik {

// The result of the last connectivity check while the tunnel runs.
enum class Online { unchecked, yes, no };

using Traffic = std::optional<std::array<qint64, 2>>;

// The tunnel side of the home controller: the one-second poll of the tunnel core, the
// connectivity recheck, connect and disconnect, the ad blocking switch with its restart,
// the battery answer and the app's lifecycle. What it needs of the account (the access
// link, the ad flag, the kept configuration, a reload of the record) comes through
// `AccountForTunnel`.
class TunnelController : public QObject {
    Q_OBJECT

public:
    TunnelController(Core& core, HomeBackend backend, HomeTiming timing, Toasts& toasts,
                     AccountForTunnel account, QObject* parent = nullptr);
    ~TunnelController() override;

    // Start-up: listens to the platform's lifecycle notification; starts the poll.
    void followLifecycle();
    void startPolling();

    // The routines; each completes when its work is done.
    QCoro::Task<> readCore();
    QCoro::Task<> recheck();
    // Connect when stopped, else disconnect.
    QCoro::Task<> toggle();
    QCoro::Task<> setAds(bool on);
    QCoro::Task<> checkBattery();
    QCoro::Task<> requestBatteryFree();
    // The account side's sign-out: see TunnelForAccount.
    QCoro::Task<> stopForSignOut();
    void signedOut();

    // The platform's lifecycle notification.
    void lifecycleChanged(Qt::ApplicationState state);

    CoreState state() const { return coreState; }
    Online online() const { return onlineState; }
    // The failure text of the last connect attempt; "" when none.
    const QString& error() const { return connectError; }
    const Traffic& traffic() const { return trafficCount; }
    bool busy() const { return isBusy; }
    bool resumed() const { return isResumed; }
    bool batteryFree() const { return isBatteryFree; }
    // The core's own note (how the tunnel runs), whatever its state.
    QString coreNote() const { return core.note(); }

signals:
    // The tunnel state, the busy flag, the link check, the counters or the error changed.
    void changed();
    void batteryChanged();

private:
    QCoro::Task<> readThenRecheck();
    qint64 now() const;

    Core& core;
    HomeBackend backend;
    HomeTiming timing;
    Toasts& toasts;
    AccountForTunnel account;
    QTimer pollTimer;

    CoreState coreState = CoreState::stopped;
    bool isBusy = false;
    Traffic trafficCount;
    QString connectError;
    Online onlineState = Online::unchecked;
    bool isResumed = true;
    bool isChecking = false;
    qint64 checkedAt = 0;
    bool isBatteryFree = true;
    // Moves on at every sign-out: a connect under way for the account before stops at
    // its next step.
    quint64 signOutTurn = 0;
};

} // namespace tamrik
