// The top bar of a secondary screen: the way back, the title and, at its end, the
// screen's own icon buttons (its children). It wears the screen's background.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "qrc:/tamrik/ui"

ToolBar {
    id: bar
    property string title
    default property alias actions: end.data
    signal back()

    implicitHeight: 56
    background: Rectangle { color: Colors.background }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4

        ToolButton {
            objectName: "back"
            Accessible.name: "Назад"
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                Icon { anchors.centerIn: parent; kind: "back"; color: Colors.text }
            }
            onClicked: bar.back()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Colors.text
            font.pixelSize: 20
            font.weight: Font.Medium
        }
        Row {
            id: end
            spacing: 0
        }
    }
}
