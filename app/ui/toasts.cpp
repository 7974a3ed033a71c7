/*
 * Plays queued texts one at a time against a single-shot timer. While the timer runs a text is on
 * show; its timeout or a dismissal leads to next(), which takes the following text or empties the
 * bar.
 */
#include "toasts.h"

namespace tamrik {

Toasts::Toasts(int showMs, QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    timer.setInterval(showMs);
    connect(&timer, &QTimer::timeout, this, &Toasts::next);
}

void Toasts::show(const QString& text) {
    queue << text;
    emit asked(text);
    if (!timer.isActive())
        next();
}

void Toasts::dismiss() {
    if (current.isEmpty())
        return;
    // next() restarts the timer only when a text follows; left running, it would hold back a later
    // show().
    timer.stop();
    next();
}

void Toasts::clear() {
    timer.stop();
    queue.clear();
    if (!current.isEmpty()) {
        current.clear();
        emit textChanged();
    }
}

void Toasts::next() {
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
