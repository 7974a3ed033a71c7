#include "fonts_ahead.h"

#include <QFontMetricsF>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTimer>

namespace tamrik {

namespace {

// Letters as the screens' texts have them: the font's shaping for the script and the
// metrics of its line are made with it.
const QString sample = QStringLiteral("Ая 1");

void make(const QFont& font) {
    // What a text item asks first (its line's height), then its layout.
    (void)QFontMetricsF(font).height();
    QTextLayout layout(sample, font);
    layout.beginLayout();
    (void)layout.createLine();
    layout.endLayout();
}

} // namespace

FontsAhead::FontsAhead(QQuickItem* parent) : QQuickItem(parent) {}

void FontsAhead::setFonts(const QVariantList& fonts) {
    if (fonts == wanted)
        return;
    wanted = fonts;
    done = std::min(done, int(wanted.size()));
    emit fontsChanged();
    next();
}

void FontsAhead::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        watch(data.window);
}

void FontsAhead::watch(QQuickWindow* window) {
    if (watched)
        disconnect(watched, nullptr, this, nullptr);
    watched = window;
    // Out of a window (its screen has given way and waits to be deleted), it makes none.
    gone = !window;
    if (drawn)
        next();
    if (!window || drawn)
        return;
    // The frame may be swapped on the render thread; the news comes back queued.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            drawn = true;
            if (watched)
                disconnect(watched, nullptr, this, nullptr);
            next();
        },
        Qt::QueuedConnection);
}

void FontsAhead::next() {
    if (!drawn || gone || queued || done >= wanted.size())
        return;
    queued = true;
    QTimer::singleShot(0, this, [this] {
        queued = false;
        if (gone || done >= wanted.size())
            return;
        make(wanted.at(done).value<QFont>());
        ++done;
        emit madeChanged();
        next();
    });
}

} // namespace tamrik
