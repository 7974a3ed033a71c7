// The login code dialog: the title it is opened with, how to use the code, the code
// grouped 4 + 4 (selectable), and "Скопировать", which copies the code itself and leaves
// the dialog open, and "Готово".
//     codeDialog.show(title, code, grouped)
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Pages

DialogBox {
    id: dialog
    // The devices controller: its clipboard.
    required property DevicesState controller
    // The code itself (what "Скопировать" copies) and grouped for display.
    property string code
    property string grouped

    function show(title, code, grouped) {
        dialog.title = title;
        dialog.code = code;
        dialog.grouped = grouped;
        open();
    }

    // Only the buttons and Escape close it: a stray click must not lose the code.
    closePolicy: Popup.CloseOnEscape
    // Opens on the code, so a reader says the title and the code at once.
    onOpened: codeText.forceActiveFocus(Qt.TabFocusReason)

    ColumnLayout {
        width: parent.width
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: PageTexts.codeIntro
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.2
            color: Colors.text
            font.pixelSize: 15
        }
        Selectable {
            id: codeText
            objectName: "code"
            Layout.fillWidth: true
            text: dialog.grouped
            wrapMode: TextEdit.NoWrap
            horizontalAlignment: TextEdit.AlignHCenter
            font.pixelSize: 30
            font.weight: Font.ExtraBold
            font.letterSpacing: 2
        }
        Label {
            Layout.fillWidth: true
            text: PageTexts.codeNote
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
            objectName: "copy"
            text: PageTexts.copy
            DialogButtonBox.buttonRole: Dialog.ActionRole
            onClicked: dialog.controller.copyCode(dialog.code)
        }
        DialogButton {
            objectName: "done"
            text: PageTexts.done
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
}
