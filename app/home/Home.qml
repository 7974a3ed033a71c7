// The root screen: a spinner while the controller starts, then the welcome screen or the
// home screen as the controller says (or why the preferences could not be opened); the
// code dialog, the payment sheet, the deletion question and the toast bar. It binds,
// opens its own dialogs and forwards the other taps; a secondary screen it asks the root
// for (pageAsked) goes on top of it.
//
// The first frame shows the spinner alone, so nothing else is read before it: the screens
// are loaded by address when the controller picks one, and the dialogs, the sheet and the
// toast bar are made when first needed.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tamrik.Ui
import Tamrik.Home

Page {
    id: screen
    objectName: "homeScreen"
    // The controller, handed in by the root.
    required property HomeState home
    // A secondary screen went on top: back on Home, the account record is refreshed.
    property bool pageOpen: false
    // A menu row asks for a secondary screen: HomeState.Devices, Support or Log.
    signal pageAsked(int page)

    background: Rectangle { color: Colors.background }
    // What a screen reader names the screen.
    title: home.title

    Component.onCompleted: {
        home.startUp()
        Qt.callLater(readAhead) // qmllint disable
    }

    // The focus stays on the screen when its control goes (a dialog closes, a list is
    // rebuilt, the welcome screen gives way to Home) and comes back with the screen.
    FocusKeeper {
        screen: screen
        active: screen.StackView.status === StackView.Active
    }
    // The tunnel's state is said as it changes ("Подключаемся…", "Интернет защищён"), each
    // change heard even when the next comes at once (a connect that is up at once).
    Announcer { id: stateHeard }
    property string stateSeen
    readonly property string stateNow: home.stateText
    onStateNowChanged: {
        if (stateSeen !== "" && stateNow !== stateSeen)
            stateHeard.say(stateNow)
        stateSeen = stateNow
    }
    // F5 reloads the account record, as pulling the list down does.
    Shortcut {
        sequence: "F5"
        enabled: screen.StackView.status === StackView.Active && screen.shown === HomeState.Home
        onActivated: if (!screen.home.refreshing) screen.home.refresh()
    }

    StackView.onDeactivated: pageOpen = true
    StackView.onActivated: {
        if (pageOpen) {
            pageOpen = false
            home.pageClosed()
        }
    }

    // A popup of this folder (its file name without ".qml"), made on first use with the
    // given properties and kept.
    property var made: ({})
    function popup(name, properties) {
        if (!made[name]) {
            const component = Qt.createComponent(name + ".qml")
            if (component.status !== Component.Ready) {
                console.warn(component.errorString())
                return null
            }
            made[name] = component.createObject(screen, properties)
        }
        return made[name]
    }
    function openPopup(name) {
        const p = popup(name, { home: screen.home })
        if (p)
            p.open()
    }

    // A row of the menu: the secondary screens and the deletion question are the view's
    // to open, the rest is the controller's.
    function choose(action) {
        switch (action) {
        case HomeState.Devices:
        case HomeState.Support:
        case HomeState.Log:
            pageAsked(action)
            return
        case HomeState.DeleteAccount:
            openPopup("HomeDeleteDialog")
            return
        default:
            home.choose(action)
        }
    }
    Connections {
        // The toast bar, once there is a first toast to show. Its file is read then too, not
        // with this screen: the first frame does not wait for it.
        target: screen.home.toasts
        function onTextChanged() {
            if (screen.home.toasts.text !== "" && !screen.made.toastBar) {
                const bar = Qt.createComponent("qrc:/qt/qml/Tamrik/Ui/ToastBar.qml")
                screen.made.toastBar = bar.createObject(screen, { toasts: screen.home.toasts })
            }
        }
    }

    // The two screens the controller picks from are read on the QML loader's own thread
    // while the sign-in is looked up; showing one then only makes its items. The reading
    // starts at the next turn of the event loop, once this screen is made, not while it is
    // made: the loader's thread would otherwise share the work of making the first frame's
    // scene and hold it back (some 3 to 8 ms in interleaved starts).
    property Component homeListAhead: null
    property Component welcomeAhead: null
    function readAhead() {
        homeListAhead = Qt.createComponent("HomeList.qml", Component.Asynchronous)
        welcomeAhead = Qt.createComponent("Welcome.qml", Component.Asynchronous)
    }

    // What the controller shows: the spinner until it has picked a screen.
    readonly property int shown: home.screen
    onShownChanged: body.show()
    Loader {
        id: body
        anchors.fill: parent
        sourceComponent: loading
        function show() {
            const file = screen.shown === HomeState.Welcome ? "Welcome.qml"
                       : screen.shown === HomeState.Home ? "HomeList.qml"
                       : screen.shown === HomeState.Unopened ? "HomeUnopened.qml"
                       : ""
            if (file === "HomeUnopened.qml")
                setSource(file, { home: screen.home })
            else if (file)
                setSource(file, { home: screen.home, screen: screen })
            else
                sourceComponent = loading
        }
    }

    Component {
        id: loading
        Item {
            BusyIndicator {
                objectName: "loading"
                anchors.centerIn: parent
                running: true
            }
            // The home list's text sizes, made while the sign-in is read: the list then
            // finds them made.
            FontsAhead {
                objectName: "fontsAhead"
                fonts: [Qt.font({ pixelSize: 30, bold: true }), Qt.font({ pixelSize: 14 }),
                        Qt.font({ pixelSize: 20, bold: true }), Qt.font({ pixelSize: 12 }),
                        Qt.font({ pixelSize: 16 }), Qt.font({ pixelSize: 13 }),
                        Qt.font({ pixelSize: 26 }), Qt.font({ pixelSize: 16, bold: true }),
                        Qt.font({ pixelSize: 15 })]
            }
        }
    }
}
