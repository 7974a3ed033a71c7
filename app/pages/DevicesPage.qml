// The devices screen: a card per login with its code and Cisco buttons, the add button
// and the Cisco hint. Everything shown comes from the controller (a DevicesState
// from the page map); taps go back to it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Pages

Page {
    id: page
    required property DevicesState controller

    background: Rectangle { color: Colors.background }
    // What a screen reader names the screen.
    title: PageTexts.devicesTitle
    // The focus stays on the screen when its control goes and comes back with the screen.
    FocusKeeper {
        screen: page
        active: page.StackView.status === StackView.Active
    }
    header: PageBar {
        title: PageTexts.devicesTitle
        backName: PageTexts.back
        active: page.StackView.status === StackView.Active
        onBack: page.StackView.view.pop()
    }
    Component.onDestruction: controller.close()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        // Below the hint, room for a toast: every button can be scrolled clear of the bar.
        contentHeight: column.implicitHeight + 28 + 72
        clip: true
        ScrollBar.vertical: ScrollBar {}
        FocusScroller { flickable: scroller }

        // Home's column: 20 px margin, at most 480 px wide, centred.
        ColumnLayout {
            id: column
            objectName: "devicesColumn"
            width: Math.min(scroller.width - 40, 480)
            x: (scroller.width - width) / 2
            y: 8
            spacing: 12

            // A card per login; a reload updates only the cards that changed, so the
            // others keep their place and a focused button keeps its focus.
            Repeater {
                model: page.controller.devices
                Card {
                    id: card
                    required property int index
                    required property string heading
                    required property bool ciscoShown
                    required property bool actionsEnabled
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: card.heading
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Colors.text
                        font.pixelSize: 16
                        font.bold: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        WideButton {
                            objectName: "code" + card.index
                            Layout.preferredWidth: 1
                            label: PageTexts.loginCode
                            name: PageTexts.loginCode + " — " + card.heading
                            action: card.actionsEnabled ? () => page.controller.askCode(card.index) : null
                        }
                        WideButton {
                            objectName: "cisco" + card.index
                            Layout.preferredWidth: 1
                            visible: card.ciscoShown
                            label: PageTexts.cisco
                            name: PageTexts.cisco + " — " + card.heading
                            action: card.actionsEnabled ? () => page.controller.openCisco(card.index) : null
                        }
                    }
                }
            }

            Label {
                objectName: "listNote"
                Layout.fillWidth: true
                visible: page.controller.listNote !== ""
                text: page.controller.listNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondary
                font.pixelSize: 14
                Accessible.name: text
            }

            WideButton {
                objectName: "add"
                visible: page.controller.canAdd
                primary: true
                label: page.controller.addLabel
                action: !page.controller.busy ? () => page.controller.add() : null
            }

            Label {
                objectName: "ciscoHint"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: page.controller.cisco
                text: PageTexts.ciscoHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.25
                color: Colors.secondary
                font.pixelSize: 13
            }
        }
    }

    CodeDialog { id: codeDialog; objectName: "codeDialog"; controller: page.controller }
    AddDialog { id: addDialog; objectName: "addDialog"; controller: page.controller }

    Connections {
        target: page.controller
        function onShowCode(title, code, grouped) { codeDialog.show(title, code, grouped) }
        function onAskName() { addDialog.open() }
    }

    ToastBar { toasts: page.controller.toasts }
}
