#pragma once

#include <QObject>
#include <QString>

namespace tamrik {

// The QML singleton PageFactory (module "Tamrik" 1.0): builds the controller of a
// secondary screen from the home controller's access link and account record. The
// screen that receives it owns it (the QML engine frees it).
//     stack.push("qrc:/tamrik/pages/DevicesPage.qml", {state: PageFactory.create("devices", home)})
class PageFactory : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // "devices", "support" or "log" for a HomeState `home` that has an access link (and,
    // for "devices", an account record); null for anything else.
    Q_INVOKABLE QObject* create(const QString& name, QObject* home) const;
};

} // namespace tamrik
