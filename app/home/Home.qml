// The root screen: a spinner while the controller starts, then the welcome screen or the
// home screen as the controller says; the code dialog, the payment sheet, the deletion
// question and the toast bar. It only binds and forwards taps; the root pushes the
// secondary screens the controller asks for.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
