// The connection log: the engine's output in a monospaced, selectable text that opens at
// its end, refresh and copy in the top bar, and the send-to-support block. The controller
// (`state`, a LogState from the page map) holds the text.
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
        IconButton {
            objectName: "refresh"
            kind: "refresh"
            name: page.state ? page.state.texts.refresh : ""
            onClicked: page.state.refresh()
        }
        IconButton {
            objectName: "copy"
            kind: "copy"
            name: page.state ? page.state.texts.copy : ""
            onClicked: page.state.copy()
        }
    }
    Component.onDestruction: if (state) state.close()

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
                text: page.state ? page.state.shownText : ""
                // Whole words where a line has room for them; a long address still breaks.
                wrapMode: TextEdit.Wrap
                font.family: page.state ? page.state.monoFamily : "monospace"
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
                text: page.state ? page.state.texts.note : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondary
                font.pixelSize: 12
            }
            Btn {
                objectName: "sendLog"
                primary: true
                label: page.state ? page.state.texts.send : ""
                action: () => page.state.send()
            }
        }
    }

    ToastBar {
        toasts: page.state ? page.state.toasts : null
        lift: bottomBlock.height + 32
    }
}
