// Says a text to a screen reader: a hidden notification that shows itself for each text
// given to say(), which a reader speaks as it appears (a change of name alone is heard
// only on the focused control). Nothing is drawn.
//     Announcer { id: heard }  ...  heard.say("Интернет защищён")
//
// A reader takes its events from a queue, sometimes a second later, and reads the name the
// notification has by then. So the texts take a few notifications in turn, each keeping its
// text until its turn comes round again: two changes in a moment ("Подключаемся…", then
// "Интернет защищён") are heard as two, and not as the second twice.
import QtQuick

Item {
    id: announcer
    // The text last said.
    property string spoken
    // How many texts in a row a late reader still hears as they were.
    property int voices: 3

    width: 1
    height: 1
    // The notifications are its children. It stays shown itself: Qt tells a reader that an
    // item appeared only when the item becomes seen, which under a hidden parent it never
    // does (the reader would get a change of name alone, and say nothing). It is no
    // accessible object of its own either, so its notifications are the screen's.

    // Only the notification of the text last said is shown; the others keep their texts for
    // a late reader, hidden. When what holds the announcer hides (a page goes over the
    // screen, the toast bar empties), that one hides too: shown again, the screen shows no
    // notification, and a text said before is not heard again.
    property int turn: -1
    function say(text) {
        spoken = text
        if (text !== "")
            turn = (turn + 1) % voices
        for (let i = 0; i < voiceList.count; ++i) {
            const voice = voiceList.itemAt(i)
            if (text !== "" && i === turn)
                voice.tell(text)
            else
                voice.visible = false
        }
    }
    onVisibleChanged: {
        if (!visible)
            for (let i = 0; i < voiceList.count; ++i)
                voiceList.itemAt(i).visible = false
    }

    Repeater {
        id: voiceList
        model: announcer.voices
        delegate: Item {
            id: voice
            property string told
            width: 1
            height: 1
            visible: false
            Accessible.role: Accessible.Notification
            Accessible.name: told

            function tell(text) {
                visible = false
                told = text
                show.restart()
            }
            // Shown a moment later, so the reader sees it appear.
            Timer {
                id: show
                interval: 0
                onTriggered: voice.visible = true
            }
        }
    }
}
