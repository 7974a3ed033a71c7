// The devices screen: a card per login with its code and Cisco buttons, the add button
// and the Cisco hint. Everything shown comes from the controller (`state`, a DevicesState
// from the page map); taps go back to it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/tamrik/ui"

Page {
    id: page
    property QtObject state

    background: Rectangle { color: Colors.background }
    header: PageBar {
        title: page.state ? page.state.texts.title : ""
        backName: page.state ? page.state.texts.back : ""
        active: page.StackView.status === StackView.Active
        onBack: page.StackView.view.pop()
    }
    Component.onDestruction: if (state) state.close()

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

            Repeater {
                model: page.state ? page.state.rows : []
                Card0 {
                    id: card
                    required property var modelData
                    required property int index
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: card.modelData.heading
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Colors.text
                        font.pixelSize: 16
                        font.bold: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Btn {
                            objectName: "code" + card.index
                            Layout.preferredWidth: 1
                            label: page.state.texts.loginCode
                            action: page.state.busy ? null : () => page.state.askCode(card.index)
                        }
                        Btn {
                            objectName: "cisco" + card.index
                            Layout.preferredWidth: 1
                            visible: page.state.cisco
                            label: page.state.texts.cisco
                            action: page.state.busy ? null : () => page.state.openCisco(card.index)
                        }
                    }
                }
            }

            Btn {
                objectName: "add"
                visible: page.state ? page.state.canAdd : false
                primary: true
                label: page.state ? page.state.addLabel : ""
                action: page.state && !page.state.busy ? () => page.state.add() : null
            }

            Label {
                objectName: "ciscoHint"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: page.state ? page.state.cisco : false
                text: page.state ? page.state.texts.ciscoHint : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.25
                color: Colors.secondary
                font.pixelSize: 13
            }
        }
    }

    CodeDialog { id: codeDialog; objectName: "codeDialog"; state: page.state }
    AddDialog { id: addDialog; objectName: "addDialog"; state: page.state }

    Connections {
        target: page.state
        function onShowCode(title, code, shown) { codeDialog.show(title, code, shown) }
        function onAskName() { addDialog.open() }
    }

    ToastBar { toasts: page.state ? page.state.toasts : null }
}
