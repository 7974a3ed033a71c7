// The big round connect button: a ring in the state colour around a tint of it, with the
// power sign. Never disabled: the controller ignores taps while it works.
import QtQuick
import QtQuick.Shapes

Item {
    id: button
    property color tint: "#6B7684"
    signal tapped()

    implicitWidth: 196
    implicitHeight: 196
    Accessible.role: Accessible.Button

    // The colour the parts show, following `tint` over 250 ms.
    property color shown: tint
    Behavior on shown { ColorAnimation { duration: 250 } }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(button.shown.r, button.shown.g, button.shown.b, area.pressed ? 0.2 : 0.12)
        border.width: 6
        border.color: button.shown
    }

    Shape {
        // The power sign, 84 px: an open circle with a bar through its gap.
        width: 84
        height: 84
        anchors.centerIn: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: button.shown
            strokeWidth: 8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: 42; centerY: 46
                radiusX: 32; radiusY: 32
                startAngle: -55
                sweepAngle: 290
            }
        }
        ShapePath {
            strokeColor: button.shown
            strokeWidth: 8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: 42; startY: 6
            PathLine { x: 42; y: 42 }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        // Only the circle takes taps, not the corners of its square.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = button.width / 2
                const dx = point.x - r, dy = point.y - r
                return dx * dx + dy * dy <= r * r
            }
        }
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
