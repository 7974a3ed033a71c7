/*
 * Shows queued texts one at a time, each for showMs, and clears the text when the queue runs out.
 */
#include "home_toasts.h"

namespace tamrik {

HomeToasts::HomeToasts(int showMs, QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    timer.setInterval(showMs);
    connect(&timer, &QTimer::timeout, this, &HomeToasts::next);
}

void HomeToasts::show(const QString& text) {
    queue << text;
    emit asked(text);
    // While a text is up, the timeout brings the next.
    if (!timer.isActive())
        next();
}

void HomeToasts::next() {
    if (queue.isEmpty()) {
        current.clear();
    } else {
        current = queue.takeFirst();
        ++shown;
        timer.start();
    }
    emit textChanged();
}

} // namespace tamrik
