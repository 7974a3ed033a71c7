#include "page_map.h"

#include "companion/companion_module.h"
#include "home/home_module.h"
#include "home/home_state.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"
#include "pages/pages_module.h"

#include <QQmlEngine>
#include <functional>

// Generated with the module's type registrations, which register themselves as the program
// loads once their object file is linked: the reference below links it.
void qml_register_types_Tamrik_Main();

namespace tamrik {

namespace {

struct Page {
    QStringView name;
    const char* url;
    std::function<QObject*(const HomeState&)> make;
};

const Page pages[] = {
    {u"devices", "qrc:/qt/qml/Tamrik/Pages/DevicesPage.qml",
     [](const HomeState& home) -> QObject* {
         const AccountController& account = home.account();
         return account.record() ? new DevicesState(home.service(), *account.access(), *account.record()) : nullptr;
     }},
    {u"support", "qrc:/qt/qml/Tamrik/Pages/ChatPage.qml",
     [](const HomeState& home) -> QObject* { return new ChatState(home.service(), *home.account().access()); }},
    {u"log", "qrc:/qt/qml/Tamrik/Pages/LogPage.qml",
     [](const HomeState& home) -> QObject* {
         return new LogState(home.service(), *home.account().access(), Core::instance());
     }},
};

void (*volatile const linked)() = &qml_register_types_Tamrik_Main;

const Page* find(const QString& name) {
    for (const Page& page : pages)
        if (page.name == name)
            return &page;
    return nullptr;
}

} // namespace

QString PageMap::url(const QString& name) {
    const Page* page = find(name);
    return page ? QString::fromLatin1(page->url) : QString();
}

QObject* PageMap::create(const QString& name, QObject* home) const {
    const auto* state = qobject_cast<HomeState*>(home);
    const Page* page = find(name);
    if (!state || !state->account().access() || !page)
        return nullptr;
    QObject* controller = page->make(*state);
    if (controller)
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::JavaScriptOwnership);
    return controller;
}

void initMainModule() {
    initHomeModule();
    initPagesModule();
    initCompanionModule();
    void (*registration)() = linked; // a volatile read: kept, and with it the link
    (void)registration;
}

} // namespace tamrik
