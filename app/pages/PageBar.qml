// The top bar of a secondary screen: the way back, the title and, at its end, the
// screen's own icon buttons (its children). It wears the screen's background. While its
// screen is the one on show, Escape, Alt+Left and Backspace (outside a text field, which
// keeps Backspace for itself) go back as the ← button does.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui

ToolBar {
    id: bar
    property string title
    // What a screen reader says for the ← button.
    property string backName
    // The screen is the one on show (not covered by another, not on its way out).
    property bool active: true
    default property alias actions: end.data
    signal back()

    implicitHeight: 56
    background: Rectangle { color: Colors.background }

    // A dialog or menu open over the screen takes these keys first (Escape closes it).
    Shortcut {
        sequences: ["Alt+Left", "Esc", "Backspace"]
        enabled: bar.active
        onActivated: bar.back()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4

        IconButton {
            objectName: "back"
            kind: "back"
            name: bar.backName
            onClicked: bar.back()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            // A narrow window takes the title a little smaller rather than cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 15
            color: Colors.text
            font.pixelSize: 20
            font.weight: Font.Medium
            Accessible.role: Accessible.Heading
        }
        Row {
            id: end
            spacing: 0
        }
    }
}
