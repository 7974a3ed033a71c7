#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace tamrik {

class Api;

// What the home controller asks of this computer besides the tunnel core: its identity
// and the update's hand-over to the browser. `thisComputer()` gives the real ones; tests
// hand in their own. Each function must return a task that does not depend on the
// function object staying alive (the controller may go while a call is under way).
struct HomeDevice {
    std::function<QCoro::Task<QString>()> id;
    std::function<QCoro::Task<QString>()> name;
    std::function<QCoro::Task<>(QString site, std::function<void(QString)> show)> installUpdate;

    static HomeDevice thisComputer();
};

// Reads the stored sign-in at once, before any screen is built, and sends its account
// request as soon as the first frame allows (see firstFrameUp): the connection and the
// request then run while the home screen is made; the client's first info() for that
// sign-in takes its answer.
void askInfoEarly(Api& service);

// The start-up around the first frame. The module entry holds the home controller's
// start-up while it loads the root view, so that the first frame is the spinner even when
// the sign-in is known at once (the home screen would otherwise be built into it), and
// calls firstFrameUp() once that frame is on screen: the early account request leaves
// (the TLS library loads with it; while the sign-in is still being read, the library
// loads alone), then the held start-ups run. Without a hold (tests, a start without a
// window) a start-up runs when it is started.
void holdStartUp();
void firstFrameUp();
// Runs `start` now, or at firstFrameUp() while the start-up is held.
void whenStartUpFree(QObject* context, std::function<void()> start);

// The home controller's clocks. The defaults are the product's; tests shorten them.
struct HomeTiming {
    int pollMs = 1000;             // the tunnel poll
    int startPollMs = 500;         // state reads while the engine comes up, at most 40
    int stopPollMs = 250;          // state reads while the ad switch restarts, at most 20
    int toastMs = 4000;            // one toast on show
    int recheckSeconds = 15;       // connectivity rechecks while the link is down
    std::function<qint64()> nowMs; // wall clock in ms; the system clock when empty
};

} // namespace tamrik
