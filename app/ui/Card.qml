// A white card of full available width: its children stack top to bottom, aligned to the
// left, inside 16 px of spacing. Children that wrap text set Layout.fillWidth: true.
import QtQuick
import QtQuick.Layouts
import Tamrik.Ui

Rectangle {
    id: card
    default property alias content: column.data
    property alias spacing: column.spacing

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: Colors.card

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 8
    }
}
