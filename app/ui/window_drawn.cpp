#include "window_drawn.h"

namespace tamrik {

void WindowDrawn::setWindow(QQuickWindow* window) {
    if (watched == window)
        return;
    disconnect(swapped);
    watched = window;
    emit windowChanged();
    if (!window || isDrawn)
        return;
    // The frame is swapped on the render thread when there is one: the news comes back
    // to this one.
    swapped = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (isDrawn)
                return;
            isDrawn = true;
            disconnect(swapped);
            emit drawnChanged();
        },
        Qt::QueuedConnection);
    if (window->isExposed())
        window->update();
}

} // namespace tamrik
