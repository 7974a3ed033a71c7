#include "accessible_state.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace tamrik {

namespace {

void tellState(QObject* control, void (*mark)(QAccessible::State&)) {
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

// Qt Quick's accessible item with the states it leaves out. A screen keeps the order of
// Qt's own page: its top bar first, its bottom bar last.
class ItemAccessible : public QAccessibleQuickItem {
public:
    explicit ItemAccessible(QQuickItem* item) : QAccessibleQuickItem(item) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (QQuickItem* shown = item(); shown && !shown->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (const AccessibleState* attached = AccessibleState::of(object()))
            state.busy = attached->busy();
        return state;
    }

    // Qt Quick calls every Page a page tab, though no tab list holds it: a screen is a
    // pane (a dialog's own page keeps the dialog role its popup gives it).
    QAccessible::Role role() const override {
        const QAccessible::Role role = QAccessibleQuickItem::role();
        return role == QAccessible::PageTab ? QAccessible::Pane : role;
    }

    QAccessibleInterface* child(int index) const override {
        if (!isScreen())
            return QAccessibleQuickItem::child(index);
        QQuickItem* kid = screenChildren().value(index);
        return kid ? QAccessible::queryAccessibleInterface(kid) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* kid) const override {
        if (!isScreen())
            return QAccessibleQuickItem::indexOfChild(kid);
        if (!kid)
            return -1;
        return int(screenChildren().indexOf(qobject_cast<QQuickItem*>(kid->object())));
    }

private:
    bool isScreen() const { return object() && object()->inherits("QQuickPage"); }

    QList<QQuickItem*> screenChildren() const {
        QList<QQuickItem*> kids = childItems();
        const auto bar = [this](const char* name) {
            return object()->property(name).value<QQuickItem*>();
        };
        if (const qsizetype top = kids.indexOf(bar("header")); top > 0)
            kids.move(top, 0);
        if (const qsizetype bottom = kids.indexOf(bar("footer")); bottom != -1)
            kids.move(bottom, kids.size() - 1);
        return kids;
    }
};

// Asked with the most derived class name first, so it answers before Qt Quick's own
// factory, which waits for the names "QQuickItem" and "QQuickPage".
QAccessibleInterface* itemFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    // Qt Quick tells no change of "enabled"; the reader hears the new state as Qt's own
    // widgets tell it.
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        tellState(item, [](QAccessible::State& s) { s.disabled = true; });
    });
    return new ItemAccessible(item);
}

} // namespace

AccessibleState::AccessibleState(QObject* control) : QObject(control) {}

void AccessibleState::setBusy(bool busy) {
    if (busy == working)
        return;
    working = busy;
    tellState(parent(), [](QAccessible::State& s) { s.busy = true; });
    emit busyChanged();
}

AccessibleState* AccessibleState::qmlAttachedProperties(QObject* control) {
    return new AccessibleState(control);
}

const AccessibleState* AccessibleState::of(QObject* control) {
    return qobject_cast<AccessibleState*>(
        qmlAttachedPropertiesObject<AccessibleState>(control, false));
}

void installAccessibleStates() {
    static const bool installed = [] {
        QAccessible::installFactory(&itemFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tamrik
