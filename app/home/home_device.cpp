#include "home_device.h"

#include "api/api.h"
#include "base/detach.h"
#include "base/log.h"
#include "device/device.h"
#include "home_state.h"
#include "platform/preferences.h"
#include "update/update.h"

namespace tamrik {

void askInfoEarly(Api& service) {
    detach([](Api& client) -> QCoro::Task<> {
        Preferences* prefs = nullptr;
        try {
            prefs = co_await Preferences::instance();
        } catch (...) {
            co_return; // the controller reports it when it opens the store itself
        }
        const std::optional<Access> access =
            Access::parse(prefs->getString(QStringLiteral("access")).value_or(QString()));
        qCDebug(logHome) << "account: sign-in read";
        if (access) {
            client.askInfoEarly(*access);
            qCDebug(logHome) << "account: record asked";
        }
    }(service));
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
