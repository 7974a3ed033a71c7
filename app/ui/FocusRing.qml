// The keyboard focus mark: a ring just outside its control while the control has focus
// from the keyboard (Tab, Shift+Tab), never after a click. Put it inside the control (or
// inside a part of it, with `control` set), and it rings its parent:
//     Button { FocusRing { controlRadius: 12 } }
import QtQuick

Rectangle {
    id: ring
    // The control whose focus it shows; its parent unless set.
    property Item control: parent
    property real gap: 3
    // The corner radius of the control; the ring follows it at its gap.
    property real controlRadius: 12

    anchors.fill: parent
    anchors.margins: -gap
    radius: controlRadius + gap
    color: "transparent"
    border.width: 2
    border.color: Colors.focus
    visible: control !== null && control.visualFocus === true
    z: 10
}
