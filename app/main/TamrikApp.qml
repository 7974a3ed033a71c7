// The root view: the app's one light theme and its home screen.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

Page {
    id: root
    Material.theme: Material.Light
    Material.accent: "#23854F"
    Material.primary: "#23854F"
    Material.foreground: "#1B2430"
    Material.background: "#F4F6F5"
    background: Rectangle { color: "#F4F6F5" }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: homeSource.toString() !== "" ? homeSource : placeholder
    }

    Component {
        id: placeholder
        Item {
            Label {
                anchors.centerIn: parent
                text: "Тамрик"
                textFormat: Text.PlainText
                font.pixelSize: 28
                font.weight: Font.Medium
                color: "#1B2430"
            }
        }
    }
}
