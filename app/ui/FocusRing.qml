// The keyboard focus mark: a ring just outside its control while the control has focus
// from the keyboard (Tab, Shift+Tab), never after a click. Put it inside the control (or
// inside a part of it, with `control` set), and it rings its parent:
//     Button { FocusRing { controlRadius: 12 } }
import QtQuick
import Tamrik.Ui

Rectangle {
    id: ring
    // The control whose focus it shows; its parent unless set.
    property var control: parent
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

    // A control that was reached by Tab keeps its ring when it gets the focus back without
    // a click: after it was disabled for a moment (a busy button, the switch while the
    // tunnel restarts), or when the window or a closed dialog hands the focus back.
    property int keyboardReason: Qt.OtherFocusReason
    Connections {
        target: ring.control
        function onActiveFocusChanged() {
            const c = ring.control
            if (!c.activeFocus || c.focusReason === undefined)
                return
            if (c.focusReason === Qt.TabFocusReason || c.focusReason === Qt.BacktabFocusReason
                    || c.focusReason === Qt.ShortcutFocusReason)
                ring.keyboardReason = c.focusReason
            else if (c.focusReason === Qt.MouseFocusReason)
                ring.keyboardReason = Qt.OtherFocusReason
            else if (ring.keyboardReason !== Qt.OtherFocusReason)
                c.focusReason = ring.keyboardReason
        }
    }
}
