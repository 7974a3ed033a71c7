// The question before the account is deleted: only "Удалить" goes on; "Отмена", Escape
// or a click outside count as no.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

DialogBox {
    id: dialog
    objectName: "deleteDialog"
    required property HomeState home
    readonly property var t: home.texts

    title: t.deleteTitle || ""
    onAccepted: home.confirmDelete()

    ColumnLayout {
        width: parent.width
        Label {
            objectName: "deleteText"
            Layout.fillWidth: true
            text: dialog.t.deleteText || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.25
            font.pixelSize: 15
            color: Colors.text
        }
    }

    footer: DialogButtonBox {
        background: null
        DialogButton {
            objectName: "deleteCancel"
            text: dialog.t.cancel || ""
            color: Colors.secondary
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        DialogButton {
            objectName: "deleteYes"
            text: dialog.t.deleteButton || ""
            color: Colors.red
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
