// Says a text to a screen reader: a hidden notification that shows itself for each text
// given to say(), which a reader speaks as it appears (a change of name alone is heard
// only on the focused control). Nothing is drawn.
//     Announcer { id: heard }  ...  heard.say("Интернет защищён")
import QtQuick

Item {
    id: announcer
    // The text last said.
    property string spoken

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: spoken

    function say(text) {
        visible = false
        spoken = text
        if (text !== "")
            show.restart()
    }
    // Shown a moment later, so the reader sees it appear.
    Timer {
        id: show
        interval: 0
        onTriggered: announcer.visible = announcer.spoken !== ""
    }
}
