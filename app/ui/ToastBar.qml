// The toast bar of every screen, at the bottom of the window above its dialogs and sheets:
// shows the text the screen's toast queue has on show (the queue times it and brings the
// next), hidden when there is none. It sits above the screen's fixed bottom controls
// (`lift`), never over them; a click on it dismisses it and reaches nothing under it.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

Item {
    id: bar
    property Toasts toasts
    readonly property string text: toasts ? toasts.text : ""
    // The height of the screen's fixed controls at the bottom, which the bar keeps clear.
    property real lift: 0
    visible: text !== ""

    Rectangle {
        objectName: "toastBar"
        // Drawn over the whole window, its dialogs included (their overlay lies just below),
        // once the screen is in a window.
        parent: bar.Window.window ? bar.Window.contentItem : bar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: bar.lift > 0 ? bar.lift + 8 : 24
        width: Math.min(parent.width - 32, 448)
        height: label.implicitHeight + 28
        z: 1000002
        visible: bar.text !== ""
        radius: 10
        color: Colors.text
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.text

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
            color: Colors.onDark
            font.pixelSize: 15
        }
    }
}
