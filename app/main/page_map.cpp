#include "page_map.h"

#include "companion/companion_module.h"
#include "home/home_module.h"
#include "pages/pages_module.h"

#include <QQmlEngine>

// Generated with the module's type registrations, which register themselves as the program
// loads once their object file is linked: the reference below links it.
void qml_register_types_Tamrik_Main();

namespace tamrik {

namespace {

void (*volatile const linked)() = &qml_register_types_Tamrik_Main;

// Left to the QML engine: the screen that receives it frees it.
template <class Page> Page* handedOver(Page* controller) {
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::JavaScriptOwnership);
    return controller;
}

} // namespace

DevicesState* PageMap::devices(HomeState* home) const {
    if (!home || !home->account().access() || !home->account().record())
        return nullptr;
    const AccountController& account = home->account();
    return handedOver(new DevicesState(home->service(), *account.access(), *account.record()));
}

ChatState* PageMap::support(HomeState* home) const {
    if (!home || !home->account().access())
        return nullptr;
    return handedOver(new ChatState(home->service(), *home->account().access()));
}

LogState* PageMap::log(HomeState* home) const {
    if (!home || !home->account().access())
        return nullptr;
    return handedOver(new LogState(home->service(), *home->account().access(), Core::instance()));
}

void initMainModule() {
    initHomeModule();
    initPagesModule();
    initCompanionModule();
    void (*registration)() = linked; // a volatile read: kept, and with it the link
    (void)registration;
}

} // namespace tamrik
