// The root view: the app's one light theme, the home controller and its home screen, the
// only screen it makes. The secondary screens Home asks for are pushed onto this stack
// by the page opener, each with the controller the page map builds for it. `homeState` hands in a controller
// made elsewhere; without one the root makes its own.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tamrik.Ui
import Tamrik.Home
import Tamrik.Companion

Page {
    id: root
    property HomeState homeState: null

    Material.theme: Material.Light
    Material.accent: Colors.green
    Material.primary: Colors.green
    Material.foreground: Colors.text
    Material.background: Colors.background
    background: Rectangle { color: Colors.background }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
    }

    Component {
        id: ownHome
        HomeState {}
    }

    Component.onCompleted: {
        if (!homeState)
            homeState = ownHome.createObject(root)
        stack.push(homeScreen, { home: homeState }, StackView.Immediate)
        companionLater.start()
    }

    // The companion and its tray are not needed to draw the window: they start once the
    // start-up's first screen has had its time, so that they do not hold back the home
    // screen and its card.
    Timer {
        id: companionLater
        interval: 1000
        onTriggered: {
            root.companion.start()
            if (root.companion.trayPossible())
                tray.setSource("qrc:/qt/qml/Tamrik/Companion/CompanionTray.qml", { companion: root.companion })
            else
                root.companion.trayShown(false)
        }
    }

    // The tray, the notices and the rest of the app beside its window.
    readonly property Companion companion: Companion {
        home: root.homeState
    }
    // The tray, made in steps once the companion starts.
    Loader {
        id: tray
        asynchronous: true
    }

    Component {
        id: homeScreen
        Home {
            onPageAsked: (page) => root.openPage(page)
        }
    }

    // A secondary screen on top of Home (HomeState.Devices, Support or Log), pushed by the
    // page opener, made when the first is asked for.
    property var pageOpener: null
    function openPage(page) {
        if (!pageOpener) {
            const component = Qt.createComponent("PageOpener.qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return
            }
            pageOpener = component.createObject(root, { stack: stack, home: homeState })
        }
        pageOpener.open(page)
    }
}
