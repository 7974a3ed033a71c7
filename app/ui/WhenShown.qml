// The place of a part that shows only in some states: the part is made while `shown`
// holds and goes when it stops, so a screen makes only what it shows. The part fills the
// place; the place takes the part's implicit size (in a layout, set Layout.fillWidth on
// the place, not on the part).
//     WhenShown { Layout.fillWidth: true; shown: home.updateBanner; Card { ... } }
import QtQuick

Item {
    id: place
    property bool shown: false
    // The part, made anew each time it shows.
    default property Component part
    // The part while it shows, else null.
    property Item item: null

    visible: shown

    onShownChanged: make()
    Component.onCompleted: make()

    function make() {
        if (shown && !item && part) {
            item = part.createObject(place, { width: Qt.binding(() => place.width),
                                              height: Qt.binding(() => place.height) })
            item.implicitWidthChanged.connect(fit)
            item.implicitHeightChanged.connect(fit)
            fit()
        } else if (!shown && item) {
            item.destroy()
            item = null
            fit()
        }
    }
    // The place takes the part's implicit size. Not a binding: a part whose implicit size
    // follows its width (a wrapping text edit) would make that a loop through the layout.
    property bool fitting: false
    function fit() {
        if (fitting)
            return
        fitting = true
        implicitWidth = item ? item.implicitWidth : 0
        implicitHeight = item ? item.implicitHeight : 0
        fitting = false
    }
}
