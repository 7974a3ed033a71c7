// A pale green hint box of full width with a text from outside (shown as plain text).
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamrik.Ui

Rectangle {
    id: note
    property string text

    Layout.fillWidth: true
    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: Colors.note

    T.Label {
        id: label
        x: 12
        y: 12
        width: note.width - 24
        text: note.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.35
        color: Colors.text
        font.pixelSize: 15
    }
}
