#include "home_device.h"

#include "api/api.h"
#include "base/detach.h"
#include "base/log.h"
#include "device/device.h"
#include "home_state.h"
#include "platform/preferences.h"
#include "update/update.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <utility>
#include <vector>

namespace tamrik {

namespace {

// The start-up's state around the first frame (see holdStartUp).
struct StartUp {
    bool held = false;
    bool frameUp = false;
    bool read = false; // the sign-in has been read (or could not be)
    Api* client = nullptr;
    std::optional<Access> access; // read, its request not sent yet
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

StartUp& startUp() {
    static StartUp s;
    return s;
}

void sendEarly() {
    StartUp& s = startUp();
    if (!s.client || !s.access)
        return;
    s.client->askInfoEarly(*s.access);
    s.access.reset();
    qCDebug(logHome) << "account: record asked";
}

} // namespace

void askInfoEarly(Api& service) {
    startUp().client = &service;
    detach([]() -> QCoro::Task<> {
        Preferences* prefs = nullptr;
        try {
            prefs = co_await Preferences::instance();
        } catch (...) {
            // The controller reports it when it opens the store itself.
            startUp().read = true;
            if (startUp().client)
                startUp().client->dropEarlyConnection();
            co_return;
        }
        StartUp& s = startUp();
        s.read = true;
        s.access = Access::parse(prefs->getString(QStringLiteral("access")).value_or(QString()));
        qCDebug(logHome) << "account: sign-in read";
        if (!s.access && s.client)
            s.client->dropEarlyConnection();
        // Before the first frame the request waits for it: loading the TLS library would
        // hold that frame back.
        if (s.frameUp || !s.held)
            sendEarly();
    }());
}

void holdStartUp() {
    startUp().held = true;
    // A frame that never comes (a window never shown) does not keep the app from starting.
    QTimer::singleShot(1000, QCoreApplication::instance(), [] { firstFrameUp(); });
}

void firstFrameUp() {
    StartUp& s = startUp();
    if (s.frameUp)
        return;
    s.frameUp = true;
    if (s.access)
        sendEarly();
    else if (!s.read && s.client)
        s.client->connectEarly(); // the request follows on it once the sign-in is read
    else
        Api::prepareTls();
    auto waiting = std::move(s.waiting);
    s.waiting.clear();
    for (auto& [context, start] : waiting)
        if (context)
            start();
}

void whenStartUpFree(QObject* context, std::function<void()> start) {
    StartUp& s = startUp();
    if (s.held && !s.frameUp)
        s.waiting.emplace_back(context, std::move(start));
    else
        start();
}

// The real device identity and update download. Plain forwarders: each returns the
// operation's own task, which holds everything it needs.
HomeDevice HomeDevice::thisComputer() {
    HomeDevice d;
    d.id = [] { return Device::ofThisComputer(); };
    d.name = [] { return Device::name(); };
    d.installUpdate = [](QString site, std::function<void(QString)> show) {
        return tamrik::installUpdate(site, [show](const QString& text) { show(text); });
    };
    return d;
}

HomeState::HomeState(QObject* parent)
    : HomeState(Core::instance(), Api::product(), HomeDevice::thisComputer(), HomeTiming{},
                parent) {}

} // namespace tamrik
