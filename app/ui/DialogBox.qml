// The look of every dialog, on Home and on the secondary screens alike: a white rounded
// box with a bold title, modal, closed by Escape or a click outside (which counts as no
// answer). Its buttons are DialogButtons in a DialogButtonBox footer.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 420)
    modal: true
    // Holds the keyboard while open: Tab stays inside, Escape closes it.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 16
    bottomPadding: 8

    FocusReturn { popup: dialog }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0.106, 0.141, 0.188, 0.5)
    }
    background: Rectangle {
        radius: 16
        color: Colors.card
        border.width: 1
        border.color: Qt.rgba(0.106, 0.141, 0.188, 0.08)
    }
    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        font.pixelSize: 20
        font.bold: true
        color: Colors.text
    }
}
