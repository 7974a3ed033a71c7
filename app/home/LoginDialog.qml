// The login by code: a help text and a field for the eight digits. "Войти" hands the
// typed code to the controller, which ignores anything but eight digits; cancelling or
// a click outside sends nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

DialogBox {
    id: dialog
    objectName: "loginDialog"
    required property HomeState home

    title: HomeTexts.loginTitle
    onAboutToShow: {
        field.text = ""
        field.forceActiveFocus()
    }
    onAccepted: home.login(field.text)

    ColumnLayout {
        width: parent.width
        spacing: 16
        Label {
            objectName: "loginHelp"
            Layout.fillWidth: true
            text: HomeTexts.loginHelp
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.25
            font.pixelSize: 14
            color: Colors.text
        }
        TextField {
            id: field
            objectName: "codeField"
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhDigitsOnly
            horizontalAlignment: TextInput.AlignHCenter
            font.pixelSize: 26
            font.letterSpacing: 6
            Accessible.name: HomeTexts.loginTitle
            Accessible.description: HomeTexts.loginHint
            // Digits only, at most eight: letters insert nothing, a pasted "1234-5678"
            // keeps its digits.
            onTextChanged: {
                const kept = dialog.home.codeInput(text)
                if (kept !== text)
                    text = kept
            }
            onAccepted: dialog.accept()

            Label {
                // The hint, also while the field has the focus.
                objectName: "codeHint"
                anchors.centerIn: parent
                visible: field.text === ""
                text: HomeTexts.loginHint
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.letterSpacing: 0
                color: Colors.secondary
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        // A row of buttons, not a list of tabs: the reader meets the buttons alone.
        Accessible.ignored: true
        DialogButton {
            objectName: "loginCancel"
            text: HomeTexts.cancel
            color: Colors.secondary
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        DialogButton {
            objectName: "loginSubmit"
            text: HomeTexts.loginButton
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
