#pragma once

#include <QObject>
#include <QString>

namespace tamrik {

// Makes the home screen's types known to the screens under URI "Tamrik" 1.0: HomeState
// (created by Home.qml), Toasts (its bar) and the HomePages singleton. Runs by itself
// when the module loads; a program that links the library plainly calls it once.
void registerHomeQml();

// Where the secondary screens are, for Home to push them: "" for a screen that this
// build does not carry, so a tap on its row does nothing rather than fail.
class HomePages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // "devices", "support" or "log" -> qrc:/tamrik/pages/…Page.qml, when present.
    Q_INVOKABLE static QString url(const QString& page);
};

} // namespace tamrik
