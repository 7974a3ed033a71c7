#pragma once

#include "core/core.h"
#include "api/service.h"
#include "home_device.h"
#include "ui/toasts.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <optional>

namespace tamrik {

using Traffic = std::optional<std::array<qint64, 2>>;

// The tunnel side of the home controller: the one-second poll of the tunnel core, the
// connectivity recheck, the steps of a connect and a disconnect, the battery answer and
// the app's lifecycle. It knows nothing of the account: HomeFlow runs the sequences that
// need both sides, and this side answers by its return values and its signals.
class TunnelController : public QObject {
    Q_OBJECT

public:
    // Where the tunnel is; the one field that says it, changed in one place (moveTo).
    enum class State {
        Off,      // the core is stopped and nothing is under way
        Fetching, // a connect fetches its configuration (or reloads the record on a 403)
        Launching, // a connect has asked the core to start and waits for it to come up
        Starting, // the core reads starting with no connect under way (an adopted engine,
                  // or a connect that stopped waiting)
        Checking, // a connect checks the internet through its new tunnel
        Up,       // the tunnel runs; the internet through it not checked yet
        On,       // the tunnel runs and the internet answers through it
        NoLink,   // the tunnel runs and the internet does not answer
        Stopping, // a disconnect stops the core
    };
    Q_ENUM(State)

    TunnelController(Core& core, Service& service, HomeTiming timing, Toasts& toasts,
                     QObject* parent = nullptr);
    ~TunnelController() override;

    // Start-up: listens to the platform's lifecycle notification; starts the poll.
    void followLifecycle();
    void startPolling();

    // The routines; each completes when its work is done.
    QCoro::Task<> readCore();
    QCoro::Task<> recheck();
    QCoro::Task<> checkBattery();
    QCoro::Task<> requestBatteryFree();

    // The steps of a connect, in order; HomeFlow runs them. beginConnect() moves an idle,
    // stopped tunnel to Fetching and says whether it did.
    bool beginConnect();
    // Starts the core with the configuration and waits for it to come up, then checks the
    // internet through it; the answer of that check. Fails with the core's words when the
    // core does not start or stops while starting. A sign-out meanwhile ends it early
    // (turn() has moved on; the answer is then false).
    QCoro::Task<bool> launch(QString config);
    // Whether the last launch saw the engine come up (the core read started), rather than
    // still starting when the polls ran out.
    bool engineCameUp() const { return cameUp; }
    // The connect's last step: reads the core once more and settles on what it reads,
    // with the check's answer when the tunnel runs.
    QCoro::Task<> settle(bool online);
    // The connect failed: its failure text is kept for the failure line and shown as a
    // toast, and the tunnel rests stopped.
    void connectFailed(const QString& error);
    // The connect was dropped without a failure to show (403, or the account went): the
    // tunnel rests on what the core last read.
    QCoro::Task<> dropConnect(bool stopCore);

    // Disconnect: stops the core and settles on what it reads then. A failure of the stop
    // is shown like a connect's.
    QCoro::Task<> disconnect();
    // The ad switch's restart: waits (a while at most) for the core to read stopped, then
    // takes the tunnel as stopped, whatever it read.
    QCoro::Task<> waitStopped();
    void takeAsStopped();

    // Sign-out begins: a connect under way stops at its next step, and the tunnel stops.
    QCoro::Task<> stopForSignOut();
    // Sign-out is done: the link check of the account before is forgotten.
    void signedOut();
    // Moves on at every sign-out: a sequence under way compares it with the turn it began in.
    quint64 turn() const { return signOutTurn; }

    // The platform's lifecycle notification.
    void lifecycleChanged(Qt::ApplicationState state);

    State state() const { return where; }
    // A connect or disconnect is under way: taps and the ad switch are ignored.
    bool busy() const;
    // Whether the core runs as far as the lines under the button are concerned.
    bool running() const;
    // The failure text of the last connect attempt; "" when none.
    const QString& error() const { return connectError; }
    const Traffic& traffic() const { return trafficCount; }
    bool resumed() const { return isResumed; }
    bool batteryFree() const { return isBatteryFree; }
    // Counts the sign-outs so far: a stop around one is the user's own.
    quint64 signOuts() const { return signOutTurn; }
    // The core's own note (how the tunnel runs), whatever its state.
    QString coreNote() const { return core.note(); }
    quint16 unroutedPort() const { return core.unroutedPort(); }

signals:
    // The tunnel state, the counters or the error changed.
    void changed();
    void batteryChanged();
    // A recheck found the internet answering through the tunnel.
    void linkUp();
    // The app came back to the foreground.
    void cameBack();

private:
    QCoro::Task<> readThenRecheck();
    // The poll timer's tick: readCore(), or its steps at once when the core needs no wait.
    void tick();
    void follow(CoreState read);
    void keepTraffic(const Traffic& read);
    // The state the core's reading gives when nothing is under way; `before` is the
    // state the tunnel had, whose link check a running tunnel keeps.
    static State restingState(CoreState read, State before);
    void moveTo(State next);
    // What the core put right on its own, said once.
    void tellMended();
    qint64 now() const;

    Core& core;
    Service& service;
    HomeTiming timing;
    Toasts& toasts;
    QTimer pollTimer;

    State where = State::Off;
    // The state before a disconnect began, to come back to when the stop fails.
    State beforeStop = State::Off;
    Traffic trafficCount;
    QString connectError;
    bool cameUp = false;
    bool isResumed = true;
    // A recheck is under way (a guard of that routine alone: it changes no look).
    bool isChecking = false;
    qint64 checkedAt = 0;
    bool isBatteryFree = true;
    quint64 signOutTurn = 0;
};

using TunnelState = TunnelController::State;

} // namespace tamrik
