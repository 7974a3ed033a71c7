#pragma once

#include "ui/toasts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqml.h>

namespace tamrik {

// The clocks of the secondary screens. The defaults are the product's; tests shorten them.
struct PageTiming {
    int toastMs = 4000;    // one toast on show
    int chatPollMs = 5000; // the support chat's poll
};

// What the three secondary screens' controllers share: the toast bar and the moment the
// user leaves the screen. The view calls close() when its page goes; the controller may
// live on a while after that (the QML engine frees it later), but from then on a late
// completion changes nothing and shows nothing.
class PageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the secondary screens' controllers")
    Q_PROPERTY(tamrik::Toasts* toasts READ toasts CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit PageState(PageTiming timing, QObject* parent = nullptr);

    Toasts* toasts() { return &toastBar; }
    bool shown() const { return !closed; }

    // The user left the screen: timers stop, the toast bar empties.
    Q_INVOKABLE virtual void close();

signals:
    void shownChanged();

protected:
    // Shows a toast while the screen is shown; does nothing after.
    void toast(const QString& text);

    PageTiming timing;

private:
    Toasts toastBar;
    bool closed = false;
};

} // namespace tamrik
