// The login code dialog: the title it is opened with, how to use the code, the code
// grouped 4 + 4 (selectable), and "Скопировать", which copies the code itself and leaves
// the dialog open, and "Готово".
//     codeDialog.show(title, code, shown)
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/tamrik/ui"

Dialog {
    id: dialog
    // The devices controller: its texts and its clipboard.
    property QtObject state
    property string code
    property string shown

    function show(title, code, shown) {
        dialog.title = title;
        dialog.code = code;
        dialog.shown = shown;
        open();
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    modal: true
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: Colors.card; radius: 24 }

    header: Label {
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Colors.text
        font.pixelSize: 22
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.fillWidth: true
            text: dialog.state ? dialog.state.texts.codeIntro : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.2
            color: Colors.text
            font.pixelSize: 15
        }
        TextEdit {
            objectName: "code"
            Layout.fillWidth: true
            text: dialog.shown
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            horizontalAlignment: TextEdit.AlignHCenter
            color: Colors.text
            selectionColor: Colors.note
            selectedTextColor: Colors.text
            font.pixelSize: 30
            font.weight: Font.ExtraBold
            font.letterSpacing: 2
        }
        Label {
            Layout.fillWidth: true
            text: dialog.state ? dialog.state.texts.codeNote : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.secondary
            font.pixelSize: 13
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 16
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            spacing: 8
            Button {
                objectName: "copy"
                flat: true
                text: dialog.state ? dialog.state.texts.copy : ""
                font.capitalization: Font.MixedCase
                Material.foreground: Colors.green
                onClicked: if (dialog.state) dialog.state.copyCode(dialog.code)
            }
            Button {
                objectName: "done"
                flat: true
                text: dialog.state ? dialog.state.texts.done : ""
                font.capitalization: Font.MixedCase
                Material.foreground: Colors.green
                onClicked: dialog.close()
            }
        }
    }
}
