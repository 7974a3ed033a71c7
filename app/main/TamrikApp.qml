// The root view: the app's one light theme and its home screen, the only screen it makes;
// Home pushes every other screen onto this stack. `homeState` hands Home a controller made
// elsewhere; without one Home makes its own.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

Page {
    id: root
    property var homeState: null

    Material.theme: Material.Light
    Material.accent: "#23854F"
    Material.primary: "#23854F"
    Material.foreground: "#1B2430"
    Material.background: "#F4F6F5"
    background: Rectangle { color: "#F4F6F5" }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
    }

    Component.onCompleted: {
        if (homeSource.toString() !== "")
            stack.push(homeSource, homeState ? { home: homeState } : {}, StackView.Immediate)
        else
            stack.push(placeholder, {}, StackView.Immediate)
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
