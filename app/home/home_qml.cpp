#include "home_qml.h"

#include "home_state.h"
#include "ui/toasts.h"

#include <QQmlEngine>

namespace tamrik {

void registerHomeQml() {
    static const bool done = [] {
        qmlRegisterType<HomeState>("Tamrik", 1, 0, "HomeState");
        qmlRegisterUncreatableType<Toasts>("Tamrik", 1, 0, "Toasts",
                                           QStringLiteral("owned by HomeState"));
        return true;
    }();
    (void)done;
}

namespace {
// The module takes this library whole, so this runs when it loads, before any QML.
const bool registered = (registerHomeQml(), true);
} // namespace

} // namespace tamrik
