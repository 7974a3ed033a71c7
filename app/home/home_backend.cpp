#include "api/api.h"
#include "device/device.h"
#include "home_state.h"
#include "update/update.h"

namespace tamrik {

// The real service, device identity and update download. Plain forwarders: each returns
// the operation's own task, which holds everything it needs.
HomeBackend HomeBackend::service() {
    HomeBackend b;
    b.registerDevice = [](QString id, QString name) { return Api::registerDevice(id, name); };
    b.code = [](QString code) { return Api::code(code); };
    b.info = [](Access access) { return Api::info(access); };
    b.xray = [](Access access, bool ads) { return Api::xray(access, ads); };
    b.paid = [](Access access) { return Api::paid(access); };
    b.deleteAccount = [](Access access) -> QCoro::Task<> { co_await Api::deleteAccount(access); };
    b.online = [] { return Api::online(); };
    b.deviceId = [] { return Device::ofThisComputer(); };
    b.deviceName = [] { return Device::name(); };
    b.installUpdate = [](QString site, std::function<void(QString)> show) {
        return tamrik::installUpdate(site, [show](const QString& text) { show(text); });
    };
    return b;
}

HomeState::HomeState(QObject* parent)
    : HomeState(Core::instance(), HomeBackend::service(), HomeTiming{}, parent) {}

} // namespace tamrik
