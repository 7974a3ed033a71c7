// The question before the account is deleted: only "Удалить" goes on; "Отмена", Escape
// or a click outside count as no.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik 1.0
import "qrc:/tamrik/ui"

Dialog {
    id: dialog
    objectName: "deleteDialog"
    property HomeState home
    readonly property var t: home ? home.texts : ({})

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 420)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: t.deleteTitle || ""
    onAccepted: home.run("deleteConfirmed")

    ColumnLayout {
        width: parent.width
        Label {
            objectName: "deleteText"
            Layout.fillWidth: true
            text: t.deleteText || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.25
            color: Colors.text
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "deleteCancel"
            text: t.cancel || ""
            flat: true
            font.capitalization: Font.MixedCase
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: yes
            objectName: "deleteYes"
            text: t.deleteButton || ""
            flat: true
            font.capitalization: Font.MixedCase
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            contentItem: Label {
                text: yes.text
                textFormat: Text.PlainText
                font: yes.font
                color: Colors.red
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
