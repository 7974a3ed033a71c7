// What the home screen does beside what it draws, made once its window has shown the
// first frame (that frame is the spinner alone): the focus keeper, the announcer of the
// tunnel's state, F5 and the toast bar, made on the first toast.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui
import Tamrik.Home

Item {
    id: helpers
    // The home screen it serves.
    required property Home screen
    readonly property HomeState home: screen.home

    // The focus stays on the screen when its control goes (a dialog closes, a list is
    // rebuilt, the welcome screen gives way to Home) and comes back with the screen.
    FocusKeeper {
        screen: helpers.screen
        active: helpers.screen.StackView.status === StackView.Active
    }
    // Says a change of the tunnel's state, each change heard even when the next comes at
    // once (a connect that is up at once).
    Announcer { id: stateHeard }
    Connections {
        target: helpers.screen
        function onStateToSay(text) { stateHeard.say(text) }
    }
    // F5 reloads the account record, as pulling the list down does.
    Shortcut {
        sequence: "F5"
        enabled: helpers.screen.StackView.status === StackView.Active
                 && helpers.screen.shown === HomeState.Home
        onActivated: if (!helpers.home.refreshing) helpers.home.refresh()
    }

    // The toast bar, once there is a first toast to show (it may be on show already).
    function toastAsked() {
        if (home.toasts.text !== "" && !screen.made.toastBar)
            screen.made.toastBar = toastBar.createObject(screen, { toasts: home.toasts })
    }
    Connections {
        target: helpers.home.toasts
        function onTextChanged() { helpers.toastAsked() }
    }
    Component.onCompleted: {
        if (screen.stateUnheard !== "")
            stateHeard.say(screen.stateUnheard)
        screen.stateUnheard = ""
        toastAsked()
    }
    Component {
        id: toastBar
        ToastBar {}
    }
}
