/*
 * Closing is one-way: the flag is set once, the toast bar is emptied, and toasts asked for later
 * are dropped.
 */
#include "page_state.h"

namespace tamrik {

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
