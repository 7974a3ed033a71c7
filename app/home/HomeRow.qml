// One menu row: a white rounded row with its text and a chevron.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "qrc:/tamrik/ui"

ItemDelegate {
    id: row
    property color textColor: Colors.text

    Layout.fillWidth: true
    implicitHeight: 56
    leftPadding: 16
    rightPadding: 12
    font.pixelSize: 16
    font.capitalization: Font.MixedCase
    background: Rectangle {
        radius: 14
        color: row.down ? Qt.darker(Colors.card, 1.04) : Colors.card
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
        }
    }
}
