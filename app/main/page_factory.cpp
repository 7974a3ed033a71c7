#include "page_factory.h"

#include "home_state.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"

#include <QQmlEngine>

namespace tamrik {

QObject* PageFactory::create(const QString& name, QObject* home) const {
    const auto* state = qobject_cast<HomeState*>(home);
    if (!state || !state->access())
        return nullptr;
    const Access& access = *state->access();
    QObject* page = nullptr;
    if (name == u"devices") {
        if (state->info())
            page = new DevicesState(access, *state->info());
    } else if (name == u"support") {
        page = new ChatState(access);
    } else if (name == u"log") {
        page = new LogState(access, Core::instance());
    }
    if (page)
        QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
    return page;
}

namespace {
// Registered as the module is loaded, before any screen asks for it.
void registerPageFactory() {
    qmlRegisterSingletonType<PageFactory>(
        "Tamrik", 1, 0, "PageFactory",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new PageFactory; });
}
Q_CONSTRUCTOR_FUNCTION(registerPageFactory)
} // namespace

} // namespace tamrik

// Compiled with this file rather than with the library's other meta-object code, so that
// a program that takes only the home controller from the library does not pull in the
// screens' controllers.
#include "moc_page_factory.cpp"
