#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace tamrik {

// The clocks of the secondary screens. The defaults are the product's; tests shorten them.
struct PageTiming {
    int toastMs = 4000;    // one toast on show
    int chatPollMs = 5000; // the support chat's poll
};

// The bar at the bottom of a secondary screen: each text shows for its time, texts asked
// for in quick succession follow one another in order.
class PageToasts : public QObject {
    Q_OBJECT
    // The text on show, "" when the bar is hidden.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // Counts the texts shown so far, so a view restarts its bar for a repeated text.
    Q_PROPERTY(int serial READ serial NOTIFY textChanged)

public:
    explicit PageToasts(int showMs, QObject* parent = nullptr);

    QString text() const { return current; }
    int serial() const { return shown; }
    QStringList waiting() const { return queue; }

    void show(const QString& text);
    // The screen is gone: nothing more shows.
    void clear();

signals:
    void textChanged();
    // A text was asked for (it shows now or after those before it).
    void asked(const QString& text);

private:
    void next();

    QTimer timer;
    QString current;
    QStringList queue;
    int shown = 0;
};

// What the three secondary screens' controllers share: the toast bar and the moment the
// user leaves the screen. The view calls close() when its page goes; the controller may
// live on a while after that (the QML engine frees it later), but from then on a late
// completion changes nothing and shows nothing.
class PageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(PageToasts* toasts READ toasts CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit PageState(PageTiming timing, QObject* parent = nullptr);

    PageToasts* toasts() { return &toastBar; }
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
    PageToasts toastBar;
    bool closed = false;
};

} // namespace tamrik
