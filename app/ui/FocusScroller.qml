// Keeps the keyboard focus in sight: when Tab moves the focus to an item of the flickable
// that is scrolled out of view, the flickable scrolls just enough to show it.
//     Flickable { id: list; FocusScroller { flickable: list } ... }
import QtQuick

Item {
    id: scroller
    property Flickable flickable: null
    // Room left above and below the focused item.
    property real margin: 16
    readonly property Item focused: Window.activeFocusItem

    onFocusedChanged: show(focused)

    function show(item) {
        if (!flickable || !item)
            return
        let inside = false
        for (let p = item.parent; p; p = p.parent) {
            if (p === flickable.contentItem) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y - margin
        const bottom = top + item.height + 2 * margin
        const most = Math.max(0, flickable.contentHeight - flickable.height)
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(most, bottom - flickable.height)
    }
}
