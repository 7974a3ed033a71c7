// A text button of a dialog's button row, its label kept in the case it is written in.
import QtQuick
import QtQuick.Controls
import "qrc:/tamrik/ui"

Button {
    id: button
    property color color: Colors.green

    flat: true
    font.pixelSize: 15
    font.capitalization: Font.MixedCase
    contentItem: Label {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
