// A text button of a dialog's button row, its label kept in the case it is written in:
// green for the main action, grey for "Отмена", red for a destructive one.
import QtQuick
import QtQuick.Controls

Button {
    id: button
    property color color: Colors.green

    flat: true
    font.pixelSize: 15
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    font.capitalization: Font.MixedCase
    Accessible.name: text
    contentItem: Label {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    FocusRing {
        gap: -4
        controlRadius: 8
    }
}
