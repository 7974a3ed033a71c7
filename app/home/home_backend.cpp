#include "api/api.h"
#include "base/detach.h"
#include "platform/preferences.h"
#include "device/device.h"
#include "home_state.h"
#include "update/update.h"

namespace tamrik {

namespace {
// The account request started before the home controller was made, for one sign-in.
struct EarlyInfo {
    std::optional<Access> access;
    std::optional<QCoro::Task<Info>> reply;
};
EarlyInfo& early() {
    static EarlyInfo e;
    return e;
}

// The early request, once, when it is for this sign-in; else a new one.
QCoro::Task<Info> earlyOrNew(const Access& access) {
    EarlyInfo& e = early();
    const bool ours = e.reply.has_value() && e.access == access;
    std::optional<QCoro::Task<Info>> reply = std::move(e.reply);
    e.reply.reset();
    e.access.reset();
    if (ours)
        return std::move(*reply);
    return Api::info(access);
}
} // namespace

void HomeBackend::startEarly() {
    detach([]() -> QCoro::Task<> {
        Preferences* prefs = nullptr;
        try {
            prefs = co_await Preferences::instance();
        } catch (...) {
            co_return; // the controller reports it when it opens the store itself
        }
        const std::optional<Access> access =
            Access::parse(prefs->getString(QStringLiteral("access")).value_or(QString()));
        if (!access)
            co_return;
        early().access = access;
        early().reply = Api::info(*access);
    }());
}

// The real service, device identity and update download. Plain forwarders: each returns
// the operation's own task, which holds everything it needs.
HomeBackend HomeBackend::service() {
    HomeBackend b;
    b.registerDevice = [](QString id, QString name) { return Api::registerDevice(id, name); };
    b.code = [](QString code) { return Api::code(code); };
    b.info = [](Access access) { return earlyOrNew(access); };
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
