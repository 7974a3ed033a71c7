#pragma once

#include <QObject>
#include <QtQml/qqml.h>

namespace tamrik {

// What a screen reader is told of a control beyond what Qt Quick's own accessible item
// says: Qt Quick reports every item as enabled and none as busy, and every screen (a Page)
// as a page tab. Once `installAccessibleStates()` has run, every accessible item of the
// app reports "disabled" while it is not enabled (with its change), a screen reports a
// pane named by its title, and a control reports "busy" while its attached `busy` is set:
//
//     HomeConnectButton { AccessibleState.busy: home.busy }
class AccessibleState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Named in full, so the QML tools find the attached type.
    QML_ATTACHED(tamrik::AccessibleState)
    QML_UNCREATABLE("only attached to a control")
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)

public:
    explicit AccessibleState(QObject* control);

    bool busy() const { return working; }
    void setBusy(bool busy);

    static AccessibleState* qmlAttachedProperties(QObject* control);
    // The state attached to a control, or none when it has none.
    static const AccessibleState* of(QObject* control);

signals:
    void busyChanged();

private:
    bool working = false;
};

// Puts the app's accessible item in place of Qt Quick's for every item; once per run.
void installAccessibleStates();

} // namespace tamrik
