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

    title: HomeTexts.deleteTitle
    onAccepted: home.confirmDelete()
    // Opens on "Отмена", so a reader says the question and Enter deletes nothing.
    onOpened: cancel.forceActiveFocus(Qt.TabFocusReason)

    ColumnLayout {
        width: parent.width
        Label {
            objectName: "deleteText"
            Layout.fillWidth: true
            text: HomeTexts.deleteText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.25
            font.pixelSize: 15
            color: Colors.text
        }
    }

    footer: DialogButtonBox {
        background: null
        // A row of buttons, not a list of tabs: the reader meets the buttons alone.
        Accessible.ignored: true
        DialogButton {
            id: cancel
            objectName: "deleteCancel"
            text: HomeTexts.cancel
            color: Colors.secondary
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        DialogButton {
            objectName: "deleteYes"
            text: HomeTexts.deleteButton
            color: Colors.red
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
