#pragma once

#include "api/access.h"
#include "api/info.h"

#include <QCoroTask>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace tamrik {

// What the home controller asks of the outside world besides the tunnel core: the
// service, the device identity and the update download. `service()` gives the real ones;
// tests hand in their own. Each function must return a task that does not depend on the
// function object staying alive (the controller may go while a call is under way).
struct HomeBackend {
    std::function<QCoro::Task<Access>(QString id, QString name)> registerDevice;
    std::function<QCoro::Task<Access>(QString code)> code;
    std::function<QCoro::Task<Info>(Access access)> info;
    std::function<QCoro::Task<QString>(Access access, bool ads)> xray;
    std::function<QCoro::Task<QString>(Access access)> paid;
    std::function<QCoro::Task<>(Access access)> deleteAccount;
    std::function<QCoro::Task<bool>()> online;
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<QCoro::Task<QString>()> deviceName;
    std::function<QCoro::Task<>(QString site, std::function<void(QString)> show)> installUpdate;

    static HomeBackend service();
    // Starts the account request of the stored sign-in at once, before any screen is
    // built, so that the connection and the request run while the scene is made; the
    // service's first info() for that sign-in takes its answer.
    static void startEarly();
};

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
