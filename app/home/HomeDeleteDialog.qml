// The question before the account is deleted: only "Удалить" goes on; "Отмена", Escape
// or a click outside count as no.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik 1.0
import "qrc:/tamrik/ui"

DialogBox {
    id: dialog
    objectName: "deleteDialog"
    property HomeState home
    readonly property var t: home ? home.texts : ({})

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
            font.pixelSize: 15
            color: Colors.text
        }
    }

    footer: DialogButtonBox {
        background: null
        DialogButton {
            objectName: "deleteCancel"
            text: t.cancel || ""
            color: Colors.secondary
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        DialogButton {
            objectName: "deleteYes"
            text: t.deleteButton || ""
            color: Colors.red
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
