#include "page_map.h"

#include "home/home_state.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"

#include <QQmlEngine>
#include <functional>

namespace tamrik {

namespace {

struct Page {
    QStringView name;
    const char* url;
    std::function<QObject*(const HomeState&)> make;
};

const Page pages[] = {
    {u"devices", "qrc:/tamrik/pages/DevicesPage.qml",
     [](const HomeState& home) -> QObject* {
         return home.info() ? new DevicesState(*home.access(), *home.info()) : nullptr;
     }},
    {u"support", "qrc:/tamrik/pages/ChatPage.qml",
     [](const HomeState& home) -> QObject* { return new ChatState(*home.access()); }},
    {u"log", "qrc:/tamrik/pages/LogPage.qml",
     [](const HomeState& home) -> QObject* {
         return new LogState(*home.access(), Core::instance());
     }},
};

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
    if (!state || !state->access() || !page)
        return nullptr;
    QObject* controller = page->make(*state);
    if (controller)
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::JavaScriptOwnership);
    return controller;
}

void PageMap::registerQml() {
    static const bool done = [] {
        qmlRegisterSingletonType<PageMap>(
            "Tamrik", 1, 0, "PageMap",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new PageMap; });
        return true;
    }();
    (void)done;
}

namespace {
// The module takes this library whole, so this runs when it loads, before any QML.
const bool registered = (PageMap::registerQml(), true);
} // namespace

} // namespace tamrik
