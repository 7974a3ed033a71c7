#include "page_state.h"

namespace tamrik {

PageToasts::PageToasts(int showMs, QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    timer.setInterval(showMs);
    connect(&timer, &QTimer::timeout, this, &PageToasts::next);
}

void PageToasts::show(const QString& text) {
    queue << text;
    emit asked(text);
    if (!timer.isActive())
        next();
}

void PageToasts::clear() {
    timer.stop();
    queue.clear();
    if (!current.isEmpty()) {
        current.clear();
        emit textChanged();
    }
}

void PageToasts::next() {
    if (queue.isEmpty()) {
        current.clear();
    } else {
        current = queue.takeFirst();
        ++shown;
        timer.start();
    }
    emit textChanged();
}

PageState::PageState(PageTiming timing, QObject* parent)
    : QObject(parent), timing(timing), toastBar(timing.toastMs) {}

void PageState::close() {
    if (closed)
        return;
    closed = true;
    toastBar.clear();
    emit shownChanged();
}

void PageState::toast(const QString& text) {
    if (!closed)
        toastBar.show(text);
}

} // namespace tamrik
