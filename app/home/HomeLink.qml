// A text button: a centred, wrapping label that runs `clicked` when tapped.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Button {
    id: link
    property color color: "#23854F"
    property int pixelSize: 15
    property int align: Text.AlignHCenter

    flat: true
    Layout.fillWidth: true
    font.pixelSize: pixelSize
    font.capitalization: Font.MixedCase
    contentItem: Label {
        text: link.text
        textFormat: Text.PlainText
        font: link.font
        color: link.color
        wrapMode: Text.Wrap
        horizontalAlignment: link.align
        verticalAlignment: Text.AlignVCenter
    }
}
