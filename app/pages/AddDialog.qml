// The add dialog: a name for the new device (focused at once), the monthly price of one
// more device when there is one, "Отмена" and "Добавить". Only "Добавить" gives a result:
// the controller's addNamed with what was typed.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/tamrik/ui"

Dialog {
    id: dialog
    // The devices controller.
    property QtObject state

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: state ? state.texts.newDevice : ""
    background: Rectangle { color: Colors.card; radius: 24 }
    onAboutToShow: name.text = ""
    onOpened: name.forceActiveFocus()

    header: Label {
        topPadding: 24
        leftPadding: 24
        rightPadding: 24
        text: dialog.title
        textFormat: Text.PlainText
        color: Colors.text
        font.pixelSize: 22
    }

    contentItem: ColumnLayout {
        spacing: 8
        TextField {
            id: name
            objectName: "name"
            Layout.fillWidth: true
            placeholderText: dialog.state ? dialog.state.texts.nameHint : ""
            selectByMouse: true
            font.pixelSize: 16
        }
        Label {
            objectName: "price"
            Layout.fillWidth: true
            visible: text !== ""
            text: dialog.state ? dialog.state.priceLine : ""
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
                objectName: "cancel"
                flat: true
                text: dialog.state ? dialog.state.texts.cancel : ""
                font.capitalization: Font.MixedCase
                Material.foreground: Colors.green
                onClicked: dialog.close()
            }
            Button {
                objectName: "confirm"
                flat: true
                text: dialog.state ? dialog.state.texts.add : ""
                font.capitalization: Font.MixedCase
                Material.foreground: Colors.green
                onClicked: {
                    const typed = name.text;
                    dialog.close();
                    if (dialog.state)
                        dialog.state.addNamed(typed);
                }
            }
        }
    }
}
