#include "fonts_ahead.h"

#include <QAbstractEventDispatcher>
#include <QFontMetricsF>
#include <QQuickWindow>
#include <QTextLayout>
#include <QTimer>
#ifdef TAMRIK_GLIB_LOOP
#include <glib.h>
#endif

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

FontsAhead::~FontsAhead() {
#ifdef TAMRIK_GLIB_LOOP
    if (idleSource)
        g_source_remove(idleSource);
#endif
}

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

// The next font waits for a turn the thread would otherwise spend waiting. Qt's event loop
// on Linux is GLib's main context, where a source of idle priority runs only while no other
// work is ready (a reply, a posted event, a timer that is due, a window event); with
// another event loop it is the loop's next turn.
void FontsAhead::next() {
    if (!drawn || gone || queued || done >= wanted.size())
        return;
    queued = true;
#ifdef TAMRIK_GLIB_LOOP
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread());
    if (loop && loop->inherits("QEventDispatcherGlib")) {
        idleSource = g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer self) -> gboolean {
                auto* ahead = static_cast<FontsAhead*>(self);
                ahead->idleSource = 0;
                ahead->makeNext();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        return;
    }
#endif
    QTimer::singleShot(0, this, [this] { makeNext(); });
}

void FontsAhead::makeNext() {
    queued = false;
    if (gone || done >= wanted.size())
        return;
    make(wanted.at(done).value<QFont>());
    ++done;
    emit madeChanged();
    next();
}

} // namespace tamrik
