// One menu row: a white rounded row with its text and a chevron. A button to a screen
// reader (it says what the row does and offers the press); Tab reaches it, Enter or Space
// opens it. Built on the bare button with its own background and labels: nothing of the
// style's button (its shadow, ripple and icon) is made for a row.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamrik.Ui

T.Button {
    id: row
    property color textColor: Colors.text

    Layout.fillWidth: true
    implicitHeight: 56
    topPadding: 12
    bottomPadding: 12
    leftPadding: 16
    // The chevron's room and 12 px beyond it.
    rightPadding: 12 + chevron.width + 8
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
    // The text and the chevron on whole pixels, as a layout places them: a text between
    // two pixels draws blurred.
    T.Label {
        x: row.leftPadding
        y: Math.round(row.topPadding + (row.availableHeight - height) / 2)
        width: row.availableWidth
        text: row.text
        textFormat: Text.PlainText
        font: row.font
        color: row.textColor
        elide: Text.ElideRight
    }
    T.Label {
        id: chevron
        x: Math.floor(row.width - 12 - width)
        y: Math.ceil(row.topPadding + (row.availableHeight - height) / 2)
        text: "›"
        font.pixelSize: 26
        color: Colors.secondary
        Accessible.ignored: true
    }
}
