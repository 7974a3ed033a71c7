/*
 * Registers the home screen's types with QML as the library loads, and turns a secondary screen's
 * name into its page's URL.
 */
#include "home_qml.h"

#include "home_state.h"
#include "ui/toasts.h"

#include <QFile>
#include <QQmlEngine>

namespace tamrik {

QString HomePages::url(const QString& page) {
    QString file;
    if (page == u"devices")
        file = QStringLiteral("DevicesPage.qml");
    else if (page == u"support")
        file = QStringLiteral("ChatPage.qml");
    else if (page == u"log")
        file = QStringLiteral("LogPage.qml");
    else
        return {};
    const QString path = QStringLiteral(":/tamrik/pages/") + file;
    // QFile reads resources under ":/" while QML wants "qrc:/", so "log" is looked up as
    // :/tamrik/pages/LogPage.qml and returned with qrc in front.
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

void registerHomeQml() {
    // The static's initializer runs once, so a plain call after the load-time one registers
    // nothing twice.
    static const bool done = [] {
        qmlRegisterType<HomeState>("Tamrik", 1, 0, "HomeState");
        qmlRegisterUncreatableType<Toasts>("Tamrik", 1, 0, "Toasts",
                                               QStringLiteral("owned by HomeState"));
        qmlRegisterSingletonType<HomePages>(
            "Tamrik", 1, 0, "HomePages",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new HomePages; });
        return true;
    }();
    (void)done;
}

namespace {
// The module takes this library whole, so this runs when it loads, before any QML.
const bool registered = (registerHomeQml(), true);
} // namespace

} // namespace tamrik
