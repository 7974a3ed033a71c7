// A text button of a dialog's button row, its label kept in the case it is written in:
// green for the main action, grey for "Отмена", red for a destructive one.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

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

    // A plain tint on hover and press (the style's own background draws a shadow layer
    // for a focused flat button, which some renderers place at the window's corner).
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: 8
        color: button.color
        opacity: !button.enabled ? 0 : button.down ? 0.14 : button.hovered ? 0.07 : 0
    }

    FocusRing {
        gap: -4
        controlRadius: 8
    }
}
