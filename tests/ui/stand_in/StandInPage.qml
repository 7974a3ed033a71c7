// A secondary screen as Home pushes it: it gets its controller as `state` and leaves
// with its back button.
import QtQuick
import QtQuick.Controls

Page {
    id: page
    objectName: "standInPage"
    property QtObject state

    Button {
        objectName: "standInBack"
        text: "Назад"
        font.capitalization: Font.MixedCase
        onClicked: page.StackView.view.pop()
    }
}
