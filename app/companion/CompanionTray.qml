// The tray icon with its menu: the picture and tooltip follow the tunnel, a click opens
// the window, the menu offers the window, the connect button's action, the start with the
// system, quitting and the version. Everything shown comes from the companion.
import QtQuick
import Qt.labs.platform as Platform
import Tamrik.Companion

Item {
    id: tray
    required property Companion companion
    readonly property var t: companion.texts

    Platform.SystemTrayIcon {
        id: icon
        visible: true
        icon.source: tray.companion.iconSource
        tooltip: tray.companion.tooltip
        onActivated: (reason) => tray.companion.activated(reason === Platform.SystemTrayIcon.Context)

        menu: Platform.Menu {
            id: menu
            title: tray.t.trayName

            Platform.MenuItem {
                text: tray.t.open
                onTriggered: tray.companion.open()
            }
            Platform.MenuItem {
                objectName: "trayToggle"
                text: tray.companion.toggleText
                enabled: tray.companion.toggleEnabled
                onTriggered: tray.companion.toggle()
            }
            Platform.MenuItem {
                objectName: "trayAutostart"
                text: tray.t.autostart
                checkable: true
                checked: tray.companion.autostart
                enabled: !tray.companion.autostartBusy
                onTriggered: tray.companion.setAutostart(checked)
            }
            Platform.MenuItem {
                text: tray.t.quit
                onTriggered: tray.companion.quit()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                objectName: "trayVersion"
                text: tray.companion.versionLine
                enabled: false
            }
        }
    }

    Connections {
        target: tray.companion
        function onBalloon(title, body) { icon.showMessage(title, body) }
    }

    Component.onCompleted: tray.companion.trayShown(icon.available)
}
