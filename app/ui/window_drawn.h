#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace tamrik {

// Says when the window it is given has put a frame on screen: what a screen needs only
// once it is seen (the focus keeper, its announcer, its shortcuts) is made then, so that
// the first frame holds only what it draws.
//     WindowDrawn { id: drawn; window: page.Window.window; onDrawnChanged: ... }
// A window that is already on screen is asked for one more frame, so `drawn` follows it
// within that frame. It turns true once and stays.
class WindowDrawn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)

public:
    using QObject::QObject;

    QQuickWindow* window() const { return watched; }
    void setWindow(QQuickWindow* window);
    bool drawn() const { return isDrawn; }

signals:
    void windowChanged();
    void drawnChanged();

private:
    QPointer<QQuickWindow> watched;
    QMetaObject::Connection swapped;
    bool isDrawn = false;
};

} // namespace tamrik
