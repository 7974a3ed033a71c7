// An icon-only button of the secondary screens ("back", "refresh", "copy", "send"): `name`
// is what a screen reader says it does. Tab reaches it, Space or Enter presses it.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

ToolButton {
    id: button
    property string kind
    property string name
    property color tint: Colors.text

    Accessible.name: name
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.text: name
    ToolTip.visible: hovered && name !== ""
    ToolTip.delay: 600

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Icon { anchors.centerIn: parent; kind: button.kind; color: button.tint }
    }

    // A plain round tint on hover and press (the style's own background draws a ripple
    // layer that the software renderer puts at the window's corner).
    background: Item {
        implicitWidth: 48
        implicitHeight: 48
        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: Colors.text
            opacity: !button.enabled ? 0 : button.down ? 0.12 : button.hovered ? 0.06 : 0
        }
    }

    FocusRing {
        gap: -2
        controlRadius: Math.min(button.width, button.height) / 2
    }
}
