// The connection log: the engine's output in a monospaced, selectable text that opens at
// its end, refresh and copy in the top bar, and the send-to-support block. The controller
// (a LogState from the page map) holds the text.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Pages

Page {
    id: page
    required property LogState controller

    background: Rectangle { color: Colors.background }
    // What a screen reader names the screen.
    title: PageTexts.logTitle
    // The focus stays on the screen when its control goes and comes back with the screen.
    FocusKeeper {
        screen: page
        active: page.StackView.status === StackView.Active
    }
    header: PageBar {
        title: PageTexts.logTitle
        backName: PageTexts.back
        active: page.StackView.status === StackView.Active
        onBack: page.StackView.view.pop()
        IconButton {
            objectName: "refresh"
            kind: "refresh"
            name: PageTexts.refreshLog
            onClicked: page.controller.refresh()
        }
        IconButton {
            objectName: "copy"
            kind: "copy"
            name: PageTexts.copyLog
            onClicked: page.controller.copy()
        }
    }
    Component.onDestruction: controller.close()
    // F5 reloads the log, as the refresh button does.
    Shortcut {
        sequence: "F5"
        enabled: page.StackView.status === StackView.Active
        onActivated: page.controller.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroller
            objectName: "log"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: logText.implicitHeight + 16
            clip: true
            ScrollBar.vertical: ScrollBar {}
            // The newest output first: the view opens (and reopens on refresh) at the end.
            function toEnd() { contentY = Math.max(0, contentHeight - height) }
            onContentHeightChanged: toEnd()
            onHeightChanged: toEnd()

            Selectable {
                id: logText
                objectName: "logText"
                x: 16
                y: 8
                width: scroller.width - 32
                text: page.controller.shownText
                // The arrows, Page Up, Page Down, Home and End scroll the log.
                scroller: scroller
                // Whole words where a line has room for them; a long address still breaks.
                wrapMode: TextEdit.Wrap
                font.family: page.controller.monoFamily
                font.pixelSize: 11
            }
        }

        ColumnLayout {
            id: bottomBlock
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: PageTexts.logNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondary
                font.pixelSize: 12
            }
            WideButton {
                objectName: "sendLog"
                primary: true
                label: PageTexts.logSend
                action: () => page.controller.send()
            }
        }
    }

    // Exactly what "Отправить" posts, to read (and copy) before it goes.
    DialogBox {
        id: preview
        objectName: "previewDialog"
        title: PageTexts.previewTitle
        onAccepted: page.controller.confirmSend()

        ColumnLayout {
            width: parent.width
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: PageTexts.previewNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondary
                font.pixelSize: 12
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(previewText.implicitHeight + 16,
                                                 Math.max(120, page.height - 320))
                radius: 8
                color: Colors.background
                Flickable {
                    id: previewScroller
                    objectName: "previewScroller"
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: previewText.implicitHeight + 16
                    clip: true
                    ScrollBar.vertical: ScrollBar {}
                    Selectable {
                        id: previewText
                        objectName: "previewText"
                        x: 8
                        y: 8
                        width: previewScroller.width - 16
                        text: page.controller.preview
                        wrapMode: TextEdit.Wrap
                        font.family: page.controller.monoFamily
                        font.pixelSize: 11
                        activeFocusOnTab: true
                    }
                }
            }
        }

        footer: DialogButtonBox {
            background: null
            DialogButton {
                objectName: "previewCancel"
                text: PageTexts.previewCancel
                color: Colors.secondary
                DialogButtonBox.buttonRole: Dialog.RejectRole
            }
            DialogButton {
                objectName: "previewSend"
                text: PageTexts.previewSend
                DialogButtonBox.buttonRole: Dialog.AcceptRole
            }
        }
    }

    Connections {
        target: page.controller
        function onAskSend() { preview.open() }
    }

    ToastBar {
        toasts: page.controller.toasts
        lift: bottomBlock.height + 32
    }
}
