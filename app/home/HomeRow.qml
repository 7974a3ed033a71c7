// One menu row: a white rounded row with its text and a chevron. A button to a screen
// reader (it says what the row does and offers the press); Tab reaches it, Enter or Space
// opens it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui

Button {
    id: row
    property color textColor: Colors.text

    Layout.fillWidth: true
    implicitHeight: 56
    topInset: 0
    bottomInset: 0
    leftPadding: 16
    rightPadding: 12
    focusPolicy: Qt.StrongFocus
    font.pixelSize: 16
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Rectangle {
        radius: 14
        color: row.down ? Qt.darker(Colors.card, 1.04)
             : row.hovered ? Qt.darker(Colors.card, 1.02) : Colors.card
        FocusRing { control: row; controlRadius: 14 }
    }
    contentItem: RowLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: row.text
            textFormat: Text.PlainText
            font: row.font
            color: row.textColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Label {
            text: "›"
            font.pixelSize: 26
            color: Colors.secondary
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
}
