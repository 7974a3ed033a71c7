// The root screen: a spinner while the controller starts, then the welcome screen or the
// home screen as the controller says (or why the preferences could not be opened); the
// code dialog, the payment sheet, the deletion question and the toast bar. It only binds
// and forwards taps; the root pushes the secondary screens the controller asks for.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tamrik 1.0
import "qrc:/tamrik/ui"

Page {
    id: screen
    objectName: "homeScreen"
    // The controller, handed in by the root.
    property HomeState home: null
    // A secondary screen went on top: back on Home, the account record is refreshed.
    property bool pageOpen: false

    background: Rectangle { color: Colors.background }

    Component.onCompleted: home.run("init")

    StackView.onDeactivated: pageOpen = true
    StackView.onActivated: {
        if (pageOpen) {
            pageOpen = false
            home.run("pageClosed")
        }
    }

    Connections {
        target: screen.home
        function onAskLoginCode() { loginDialog.open() }
        function onAskPayment() { paySheet.open() }
        function onAskDeleteConfirm() { deleteDialog.open() }
    }

    Loader {
        id: body
        anchors.fill: parent
        active: screen.home !== null
        sourceComponent: !screen.home ? null
                       : screen.home.screen === "welcome" ? welcome
                       : screen.home.screen === "home" ? main
                       : screen.home.screen === "unopened" ? unopened
                       : loading
    }

    Component {
        id: loading
        Item {
            BusyIndicator {
                objectName: "loading"
                anchors.centerIn: parent
                running: true
            }
        }
    }
    Component {
        id: unopened
        // The preferences could not be opened: why, what to do, and a retry.
        Item {
            ColumnLayout {
                width: Math.min(parent.width - 48, 480)
                anchors.centerIn: parent
                spacing: 12
                Label {
                    objectName: "storeTitle"
                    Layout.fillWidth: true
                    text: screen.home.texts.storeUnopened
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 22
                    font.bold: true
                    color: Colors.text
                }
                Label {
                    objectName: "storeError"
                    Layout.fillWidth: true
                    text: screen.home.storeError
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Colors.red
                }
                Label {
                    objectName: "storeHelp"
                    Layout.fillWidth: true
                    text: screen.home.texts.storeHelp
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Colors.secondary
                }
                Btn {
                    objectName: "storeRetry"
                    Layout.topMargin: 12
                    label: screen.home.texts.storeRetry
                    primary: true
                    action: () => screen.home.run("reopen")
                }
            }
        }
    }
    Component {
        id: welcome
        Welcome { home: screen.home }
    }
    Component {
        id: main
        HomeList { home: screen.home }
    }

    LoginDialog {
        id: loginDialog
        home: screen.home
    }
    PaySheet {
        id: paySheet
        home: screen.home
    }
    HomeDeleteDialog {
        id: deleteDialog
        home: screen.home
    }
    HomeToastBar {
        toasts: screen.home ? screen.home.toasts : null
    }
}
