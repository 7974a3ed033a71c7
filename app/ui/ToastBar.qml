// The toast bar of every screen, at the bottom of the window above its dialogs and sheets:
// shows the text the screen's toast queue has on show (the queue times it and brings the
// next), hidden when there is none. It sits above the screen's fixed bottom controls
// (`lift`), never over them, and moves above the control that has the keyboard focus
// when it would cover it; a click on it dismisses it and reaches nothing under it. A
// screen reader hears each text as it comes.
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

    // Each text as it comes (the bar may be made for the first one, already on show).
    readonly property int serial: toasts ? toasts.serial : 0
    onSerialChanged: heard.say(toasts ? toasts.text : "")
    Component.onCompleted: heard.say(text)

    Rectangle {
        id: box
        objectName: "toastBar"
        // Drawn over the whole window, its dialogs included (their overlay lies just below),
        // once the screen is in a window.
        parent: bar.Window.window ? bar.Window.contentItem : bar
        anchors.horizontalCenter: parent.horizontalCenter
        // Its place at the bottom, or just above the focused control that it would cover.
        readonly property real low: parent.height - (bar.lift > 0 ? bar.lift + 8 : 24) - height
        readonly property Item focused: bar.Window.activeFocusItem
        readonly property rect focusedAt: {
            // Taken again for each text and each move of the focus.
            const f = focused, shown = bar.text
            return f && f !== parent && shown !== "" ? f.mapToItem(parent, 0, 0, f.width, f.height)
                                                     : Qt.rect(0, 0, 0, 0)
        }
        readonly property bool covers: focusedAt.height > 0 && focusedAt.y + focusedAt.height > low
                                       && focusedAt.y < low + height
        y: !covers ? low : focusedAt.y - height - 8 >= 8 ? focusedAt.y - height - 8
                                                          : focusedAt.y + focusedAt.height + 8
        width: Math.min(parent.width - 32, 448)
        height: label.implicitHeight + 28
        z: 1000002
        visible: bar.text !== ""
        radius: 10
        color: Colors.text
        // What a reader says comes from the announcer; the text stays readable below.
        Accessible.ignored: true

        Announcer { id: heard }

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
