// The payment sheet from the bottom: the price, the service's payment details (which
// the user may select and copy), the number for the transfer's comment with a copy
// button, and "Я оплатил", which closes the sheet before the mark is sent.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

Drawer {
    id: sheet
    objectName: "paySheet"
    required property HomeState home

    edge: Qt.BottomEdge
    modal: true
    // Opens on the payment details (or the number when there are none), so a reader says
    // what the sheet is about.
    onOpened: (payText.visible ? payText : payId).forceActiveFocus(Qt.TabFocusReason)
    // Holds the keyboard while open: Tab stays inside, Escape closes it.
    focus: true
    FocusReturn { popup: sheet }
    width: parent ? parent.width : 0
    height: Math.min(flick.contentHeight, parent ? parent.height * 0.85 : 0)
    background: Rectangle {
        color: Colors.card
        radius: 20
        // Square corners at the bottom edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        FocusScroller { flickable: flick }
        // The sheet's name for a screen reader: the price it asks for.
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.home.payAmount

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 40, 480)
            x: (flick.width - width) / 2
            y: 20
            spacing: 14

            Label {
                objectName: "payAmount"
                Layout.fillWidth: true
                text: sheet.home.payAmount
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24
                font.weight: Font.Black
                color: Colors.text
            }
            Selectable {
                id: payText
                objectName: "payText"
                Layout.fillWidth: true
                visible: text !== ""
                text: sheet.home.payText
                font.pixelSize: 15
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Selectable {
                    id: payId
                    objectName: "payId"
                    Layout.fillWidth: true
                    text: sheet.home.payIdLine
                    font.pixelSize: 15
                    font.bold: true
                    color: Colors.text
                }
                ToolButton {
                    id: copy
                    objectName: "payCopy"
                    Layout.alignment: Qt.AlignVCenter
                    onClicked: sheet.home.copyPayId()
                    Accessible.name: HomeTexts.copyNumber
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { gap: -2; controlRadius: width / 2 }
                    // A plain round tint (the style's ripple layer lands at the window's
                    // corner with the software renderer).
                    background: Rectangle {
                        implicitWidth: 48
                        implicitHeight: 48
                        radius: 24
                        color: Colors.green
                        opacity: copy.down ? 0.14 : copy.hovered ? 0.07 : 0
                    }
                    contentItem: Item {
                        // Two sheets, one over the other: the copy sign.
                        implicitWidth: 24
                        implicitHeight: 24
                        Rectangle {
                            x: 3; y: 3; width: 13; height: 15; radius: 2
                            color: "transparent"
                            border.width: 2
                            border.color: Colors.green
                        }
                        Rectangle {
                            x: 8; y: 7; width: 13; height: 15; radius: 2
                            color: Colors.card
                            border.width: 2
                            border.color: Colors.green
                        }
                    }
                }
            }
            WideButton {
                objectName: "paidButton"
                Layout.topMargin: 6
                label: HomeTexts.paidButton
                primary: true
                action: () => {
                    sheet.close()
                    home.markPaid()
                }
            }
        }
    }
}
