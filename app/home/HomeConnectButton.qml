// The big round connect button: a ring in the state colour around a tint of it, with the
// power sign. A real button: Tab reaches it, Space or Enter presses it, a screen reader
// hears what a press does and the tunnel's state. Never disabled: the controller ignores
// taps while it works.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

AbstractButton {
    id: button
    property color tint: Colors.secondary
    // What a press does, and the state it would change, for a screen reader.
    property string actionName
    property string stateName
    signal tapped()

    implicitWidth: 196
    implicitHeight: 196
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: actionName
    Accessible.description: stateName
    onClicked: tapped()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    // Only the circle takes taps, not the corners of its square.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = button.width / 2
            const dx = point.x - r, dy = point.y - r
            return dx * dx + dy * dy <= r * r
        }
    }

    // The colour the parts show, following `tint` over 250 ms.
    property color shown: tint
    Behavior on shown { ColorAnimation { duration: 250 } }

    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(button.shown.r, button.shown.g, button.shown.b,
                       button.down ? 0.2 : button.hovered ? 0.16 : 0.12)
        border.width: 6
        border.color: button.shown
    }

    contentItem: Item {
        Canvas {
            // The power sign, 84 px: an open circle with a bar through its gap. Painted
            // smooth at the window's own scale by every renderer, the software one too.
            width: 84
            height: 84
            anchors.centerIn: parent
            property color ink: button.shown
            onInkChanged: requestPaint()
            onPaint: {
                const g = getContext("2d")
                g.reset()
                g.strokeStyle = ink
                g.lineWidth = 8
                g.lineCap = "round"
                g.beginPath()
                // From the right of the gap round the bottom to its left: 290 degrees.
                g.arc(42, 46, 32, -55 * Math.PI / 180, 235 * Math.PI / 180, false)
                g.stroke()
                g.beginPath()
                g.moveTo(42, 6)
                g.lineTo(42, 42)
                g.stroke()
            }
        }
    }

    FocusRing {
        gap: 5
        border.width: 3
        controlRadius: button.width / 2
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
