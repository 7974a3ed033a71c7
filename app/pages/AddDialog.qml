// The add dialog: a name for the new device (focused at once), the monthly price of one
// more device when there is one, "Отмена" and "Добавить". Only "Добавить" (or Enter in the
// field) gives a result: the controller's addNamed with what was typed.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Pages

DialogBox {
    id: dialog
    // The devices controller.
    required property DevicesState controller

    title: PageTexts.newDevice
    onAboutToShow: name.text = ""
    onOpened: name.forceActiveFocus()
    onAccepted: {
        if (dialog.controller)
            dialog.controller.addNamed(name.text)
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        TextField {
            id: name
            objectName: "name"
            Layout.fillWidth: true
            placeholderText: PageTexts.nameHint
            selectByMouse: true
            font.pixelSize: 16
            Accessible.name: dialog.title
            Accessible.description: placeholderText
            // Enter adds, as "Добавить" does.
            onAccepted: dialog.accept()
        }
        Label {
            objectName: "price"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.controller.priceLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.secondary
            font.pixelSize: 13
        }
    }

    footer: DialogButtonBox {
        background: null
        // A row of buttons, not a list of tabs: the reader meets the buttons alone.
        Accessible.ignored: true
        DialogButton {
            objectName: "cancel"
            text: PageTexts.cancel
            color: Colors.secondary
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        DialogButton {
            objectName: "confirm"
            text: PageTexts.add
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
