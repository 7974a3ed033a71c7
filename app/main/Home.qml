// The root screen: a spinner while the controller starts, then the welcome screen or the
// home screen as the controller says; the code dialog, the payment sheet, the deletion
// question and the toast bar. It only binds and forwards taps.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tamrik 1.0
import "qrc:/tamrik/ui"

Page {
    id: screen
    objectName: "homeScreen"
    // The controller; made here unless the root hands one in.
    property HomeState home: null
    // A secondary screen is on top: back on Home, the account record is refreshed.
    property bool pageOpen: false

    background: Rectangle { color: Colors.background }

    Component {
        id: ownHome
        HomeState {}
    }

    Component.onCompleted: {
        if (!home)
            home = ownHome.createObject(screen)
        home.run("init")
    }

    StackView.onActivated: {
        if (pageOpen) {
            pageOpen = false
            home.run("pageClosed")
        }
    }

    function openPage(page) {
        const url = HomePages.url(page)
        const view = screen.StackView.view
        if (url === "" || !view)
            return
        let state = null
        try {
            state = PageFactory.create(page, home)
        } catch (e) {
            // No factory in this build.
        }
        // A page without its controller would show nothing useful.
        if (!state)
            return
        pageOpen = true
        view.push(url, { state: state })
    }

    Connections {
        target: screen.home
        function onOpenPage(page) { screen.openPage(page) }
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
