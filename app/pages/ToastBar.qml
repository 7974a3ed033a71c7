// The toast of a secondary screen at the bottom of the window: the text the screen's
// toast queue has on show, hidden when there is none.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: bar
    property QtObject toasts
    readonly property string text: toasts ? toasts.text : ""

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.margins: 12
    z: 100
    visible: text !== ""
    height: label.implicitHeight + 28
    radius: 8
    color: "#323232"

    Label {
        id: label
        x: 16
        width: parent.width - 32
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#FFFFFF"
        font.pixelSize: 14
    }
}
