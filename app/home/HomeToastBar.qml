// The bar at the bottom of the window: shows the controller's toast while there is one
// (the controller times it and queues the next). A click on it dismisses it and reaches
// nothing under it; the home list leaves room below its last row, so every row can be
// scrolled clear of it.
import QtQuick
import QtQuick.Controls
import Tamrik 1.0
import "qrc:/tamrik/ui"

Popup {
    id: bar
    objectName: "toastBar"
    property Toasts toasts

    parent: Overlay.overlay
    z: 100
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    visible: toasts !== null && toasts.text !== ""
    width: Math.min(parent.width - 32, 448)
    x: (parent.width - width) / 2
    y: parent.height - height - 24
    padding: 14
    background: Rectangle {
        radius: 10
        color: Colors.text
        TapHandler {
            onTapped: if (bar.toasts) bar.toasts.dismiss()
        }
    }
    contentItem: Label {
        objectName: "toastText"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        text: bar.toasts ? bar.toasts.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: "#FFFFFF"
    }
}
