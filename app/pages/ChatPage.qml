// The support chat: the conversation laid out from the bottom up (the newest message
// lowest), the user's own bubbles on the right, support's on the left, and the input row.
// The controller (a ChatState from the page map) polls while the page lives.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Pages

Page {
    id: page
    required property ChatState controller

    background: Rectangle { color: Colors.background }
    // What a screen reader names the screen.
    title: PageTexts.chatTitle
    // The focus stays on the screen when its control goes and comes back with the screen.
    FocusKeeper {
        screen: page
        active: page.StackView.status === StackView.Active
    }
    header: PageBar {
        title: PageTexts.chatTitle
        backName: PageTexts.back
        active: page.StackView.status === StackView.Active
        onBack: page.StackView.view.pop()
    }
    Component.onDestruction: controller.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "messages"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                verticalLayoutDirection: ListView.BottomToTop
                spacing: 8
                topMargin: 8
                bottomMargin: 8
                clip: true
                model: page.controller.messages
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: row
                    required property string text
                    required property bool fromUser
                    required property string link
                    width: list.width
                    height: bubble.height

                    Rectangle {
                        id: bubble
                        anchors.right: row.fromUser ? parent.right : undefined
                        anchors.left: row.fromUser ? undefined : parent.left
                        width: Math.min(320, Math.min(row.width, probe.implicitWidth + 28))
                        height: body.implicitHeight + 20
                                + (linkButton.visible ? linkButton.implicitHeight + 2 : 0)
                        radius: 14
                        color: row.fromUser ? Colors.ownBubble : Colors.card

                        // The text's own width, unwrapped: the bubble grows with it.
                        Text {
                            id: probe
                            visible: false
                            text: row.text
                            textFormat: Text.PlainText
                            font: body.font
                        }
                        Selectable {
                            id: body
                            objectName: "bubbleText"
                            // Who wrote it, then what.
                            Accessible.name: (row.fromUser ? PageTexts.fromUser
                                                           : PageTexts.fromSupport) + row.text
                            x: 14
                            y: 10
                            width: bubble.width - 28
                            text: row.text
                            font.pixelSize: 15
                            LineHeight { document: body.textDocument; factor: 1.35 }
                        }
                        // The address the message holds, opened in the browser (only http
                        // and https); Tab reaches it, Enter or Space opens it.
                        Button {
                            id: linkButton
                            objectName: "bubbleLink"
                            visible: row.link !== ""
                            x: 6
                            y: body.y + body.implicitHeight
                            width: bubble.width - 12
                            flat: true
                            topInset: 0
                            bottomInset: 0
                            padding: 8
                            Accessible.name: PageTexts.openLink + row.link
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: page.controller.openLink(row.link)
                            contentItem: Label {
                                text: row.link
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font.pixelSize: 14
                                font.underline: true
                                color: Colors.green
                            }
                            background: Rectangle {
                                radius: 8
                                color: Colors.green
                                opacity: linkButton.down ? 0.14 : linkButton.hovered ? 0.07 : 0
                            }
                            FocusRing { gap: -2; controlRadius: 8 }
                        }
                    }
                }
            }

            Label {
                objectName: "emptyHint"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 24
                visible: page.controller.empty
                text: PageTexts.chatEmpty
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Colors.secondary
                font.pixelSize: 15
            }
        }

        RowLayout {
            id: inputRow
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.topMargin: 4
            spacing: 8

            ScrollView {
                id: inputScroll
                objectName: "inputScroll"
                Layout.fillWidth: true
                // One line at first, growing to four, then scrolling.
                Layout.preferredHeight: Math.min(input.implicitHeight,
                                                 4 * fontMetrics.lineSpacing + input.topPadding + input.bottomPadding)
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                background: Rectangle { color: Colors.card; radius: 14 }

                TextArea {
                    id: input
                    objectName: "input"
                    text: page.controller.input
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    color: Colors.text
                    font.pixelSize: 15
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 12
                    bottomPadding: 12
                    background: null
                    Accessible.name: PageTexts.chatHint
                    // Tab moves on to the send button rather than typing a tab.
                    Keys.onTabPressed: (event) => {
                        nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        event.accepted = true
                    }
                    Keys.onBacktabPressed: (event) => {
                        nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        event.accepted = true
                    }
                    onTextChanged: page.controller.input = text

                    // The hint in the empty field, where the text will begin, focused or not:
                    // the style's own placeholder floats out of a field this low (Qt 6.8's
                    // Material) and the scroll view cuts it off.
                    Label {
                        objectName: "hint"
                        x: input.leftPadding
                        y: input.topPadding
                        width: input.width - input.leftPadding - input.rightPadding
                        text: PageTexts.chatHint
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Colors.secondary
                        font: input.font
                        visible: input.length === 0 && input.preeditText === ""
                        Accessible.ignored: true
                    }
                }
            }
            FontMetrics { id: fontMetrics; font: input.font }

            IconButton {
                objectName: "send"
                kind: "send"
                tint: Colors.green
                name: PageTexts.sendMessage
                enabled: !page.controller.sending
                opacity: enabled ? 1 : 0.4
                onClicked: page.controller.send()
            }
        }
    }

    ToastBar {
        toasts: page.controller.toasts
        lift: inputRow.height + 16
    }
}
