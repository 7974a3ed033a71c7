// The toast of a secondary screen at the bottom of the window, in the look of the home
// screen's bar: the text the screen's toast queue has on show, hidden when there is none.
// It sits above the screen's fixed bottom controls (`lift`), never over them; a click on
// it dismisses it and reaches nothing under it.
import QtQuick
import QtQuick.Controls
import "qrc:/tamrik/ui"

Rectangle {
    id: bar
    objectName: "toastBar"
    property QtObject toasts
    readonly property string text: toasts ? toasts.text : ""
    // The height of the screen's fixed controls at the bottom, which the bar keeps clear.
    property real lift: 0

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: lift > 0 ? lift + 8 : 24
    width: Math.min(parent.width - 32, 448)
    z: 100
    visible: text !== ""
    height: label.implicitHeight + 28
    radius: 10
    color: Colors.text
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    MouseArea {
        objectName: "toastArea"
        anchors.fill: parent
        onClicked: if (bar.toasts) bar.toasts.dismiss()
    }

    Label {
        id: label
        objectName: "toastText"
        x: 14
        width: parent.width - 28
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#FFFFFF"
        font.pixelSize: 15
    }
}
