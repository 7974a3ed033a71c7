#pragma once

// What the keyboard and screen-reader checks of the screen tests share: what a screen
// reader hears for an item (through the accessibility interface, as a real one asks), the
// items a user can operate, the Tab order, the contrast of two colours and whether a
// glyph was drawn in colour (an emoji) rather than as a box in the text colour.

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <cmath>
#include <functional>

namespace a11y {

// Turns the accessibility layer on, as a running screen reader does, so the controls
// publish their roles and names.
inline void activate() {
    QAccessible::setActive(true);
}

inline QAccessibleInterface* face(QObject* object) {
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}
inline QString name(QObject* object) {
    QAccessibleInterface* i = face(object);
    return i ? i->text(QAccessible::Name) : QString();
}
inline QString description(QObject* object) {
    QAccessibleInterface* i = face(object);
    return i ? i->text(QAccessible::Description) : QString();
}
inline QAccessible::Role role(QObject* object) {
    QAccessibleInterface* i = face(object);
    return i ? i->role() : QAccessible::NoRole;
}

// A text a Russian-speaking user hears: it holds Cyrillic letters.
inline bool russian(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

// Whether an item and all its parents show.
inline bool showing(QQuickItem* item) {
    return item && item->isVisible() && item->width() > 0 && item->height() > 0 &&
           item->opacity() > 0;
}

// Every item under `root` that a user can operate now: shown, enabled and reached by Tab.
inline QList<QQuickItem*> operable(QQuickItem* root) {
    QList<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->activeFocusOnTab() && item->isEnabled() && showing(item))
            out << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// A line for a failure message: the item's class and object name.
inline QString describe(QQuickItem* item) {
    return QStringLiteral("%1 '%2'").arg(item->metaObject()->className(), item->objectName());
}

// Checks that every operable item under `root` has a Russian accessible name.
inline void checkNames(QQuickItem* root, const QStringList& latinAllowed = {}) {
    const QList<QQuickItem*> items = operable(root);
    QVERIFY2(!items.isEmpty(), "nothing to operate");
    for (QQuickItem* item : items) {
        const QString heard = name(item);
        QVERIFY2(!heard.trimmed().isEmpty(), qPrintable("no name: " + describe(item)));
        QVERIFY2(russian(heard) || latinAllowed.contains(heard),
                 qPrintable("not a Russian name: " + describe(item) + " = " + heard));
    }
}

// Presses a key in the window and gives the view a moment to follow.
inline void press(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(window, key, mods);
    QTest::qWait(30);
}
inline void tab(QQuickWindow* window) {
    press(window, Qt::Key_Tab);
}
inline void backTab(QQuickWindow* window) {
    press(window, Qt::Key_Backtab, Qt::ShiftModifier);
}

// The names of the items Tab (or Shift+Tab) reaches, `steps` presses in a row.
inline QStringList tabNames(QQuickWindow* window, int steps, bool back = false) {
    QStringList out;
    for (int i = 0; i < steps; ++i) {
        back ? backTab(window) : tab(window);
        out << name(window->activeFocusItem());
    }
    return out;
}

// The focused item shows its focus: it has visual (keyboard) focus and it lies inside the
// window, scrolled into view.
inline bool focusShown(QQuickWindow* window) {
    QQuickItem* item = window->activeFocusItem();
    if (!item || !item->property("visualFocus").toBool())
        return false;
    const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return at.top() >= 0 && at.bottom() <= window->height() && at.left() >= 0 &&
           at.right() <= window->width();
}

// Contrast ratio of two colours, from 1 (the same) to 21 (black on white).
inline double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
           0.0722 * channel(c.blueF());
}
inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels of a part of a picture that are clearly coloured (not a grey or a tint of the
// dark text colour): an emoji drawn in colour has many, a box or a letter has none.
inline int colourfulPixels(const QImage& image, const QRect& part) {
    int n = 0;
    const QRect r = part.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturationF() > 0.45 && c.valueF() > 0.35)
                ++n;
        }
    return n;
}

// Nothing shown is cut: no text is elided or cut off, and every text and control lies
// within the window's width (the height may scroll).
inline void checkNotClipped(QQuickWindow* window) {
    const qreal width = window->width();
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return;
        const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
        if (text && !item->property("text").toString().isEmpty()) {
            QVERIFY2(!item->property("truncated").toBool(),
                     qPrintable("cut text: " + item->property("text").toString()));
        }
        if ((text || item->activeFocusOnTab()) && showing(item)) {
            const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(at.left() >= -0.5 && at.right() <= width + 0.5,
                     qPrintable(QStringLiteral("outside the window: %1 %2 from %3 to %4")
                                    .arg(describe(item), item->property("text").toString())
                                    .arg(at.left())
                                    .arg(at.right())));
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window->contentItem());
}

// The selection of a selectable text stands out: its colour against the background the
// text sits on (read from the picture before anything is selected) and the selected text
// against the selection, and once all is selected the picture shows the selection colour.
inline void checkSelection(QQuickWindow* window, QQuickItem* item) {
    QVERIFY(item);
    QMetaObject::invokeMethod(item, "deselect");
    QTest::qWait(50);
    const QImage before = window->grabWindow();
    const QColor background = before.pixelColor(item->mapToScene(QPointF(1, 1)).toPoint());
    const QColor selection = item->property("selectionColor").value<QColor>();
    const QColor selected = item->property("selectedTextColor").value<QColor>();
    const QString what = describe(item) + " on " + background.name();
    QVERIFY2(contrast(selection, background) >= 3.0,
             qPrintable(what + QStringLiteral(": selection contrast %1")
                                   .arg(contrast(selection, background))));
    QVERIFY2(contrast(selected, selection) >= 4.5,
             qPrintable(what + QStringLiteral(": selected text contrast %1")
                                   .arg(contrast(selected, selection))));
    QMetaObject::invokeMethod(item, "selectAll");
    QTest::qWait(50);
    const QImage after = window->grabWindow();
    const QRect part = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                           .toAlignedRect()
                           .intersected(after.rect());
    int painted = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (after.pixelColor(x, y) == selection)
                ++painted;
    QVERIFY2(painted > 20, qPrintable(what + ": no selection drawn"));
}

} // namespace a11y
