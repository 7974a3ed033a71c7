// Keeps the keyboard focus on a screen when the control that had it goes: hidden,
// disabled for a while, rebuilt by its list, or left for a dialog or another screen. The
// focus then goes back to that control (the same one, or the one rebuilt in its place,
// known by its objectName) as soon as it can take it, else to its nearest neighbour that
// is still there, else to the screen's first control, so the next Tab or Enter never
// starts from nowhere. Put one in each screen:
//     Page { id: page; FocusKeeper { screen: page; active: page.StackView.status === StackView.Active } }
import QtQuick
import QtQuick.Controls

Item {
    id: keeper
    // The screen whose controls it looks after.
    property Item screen: null
    // The screen is the one on show; a covered screen leaves the focus alone.
    property bool active: true

    // The last control of the screen that had the focus, how it got it, and its neighbours
    // in the Tab order at that time.
    property Item last: null
    property string lastName
    property int lastReason: Qt.OtherFocusReason
    property Item before: null
    property Item after: null
    // A control of the screen has had the focus: until then the keeper leaves it alone.
    property bool had: false
    // A disabled control that takes the focus back once enabled.
    property Item waitingFor: null

    readonly property Item focused: Window.activeFocusItem
    onFocusedChanged: {
        if (taken(focused))
            remember(focused)
        else
            later.restart()
    }
    onActiveChanged: if (active) later.restart()
    // The focused control was hidden (its card changed): the focus moves on.
    readonly property bool lastShown: last !== null && last.visible
    onLastShownChanged: if (!lastShown) later.restart()
    // The disabled control went away before it was enabled again.
    onWaitingForChanged: if (!waitingFor) later.restart()

    // Whether an item lies on this screen (not in a dialog over it).
    function inside(item) {
        for (let p = item; p; p = p.parent)
            if (p === screen)
                return true
        return false
    }
    function usable(item) {
        return item !== null && item.visible && item.enabled && item.activeFocusOnTab
                && inside(item)
    }
    // A control of this screen holds the focus, and shows (a hidden control keeps the
    // focus it had, and would still take Enter).
    function taken(item) {
        return item !== null && item.activeFocusOnTab && item.visible && inside(item)
    }
    function remember(item) {
        had = true
        waitingFor = null
        last = item
        lastName = item.objectName
        lastReason = item.focusReason !== undefined ? item.focusReason : Qt.OtherFocusReason
        before = item.nextItemInFocusChain(false)
        after = item.nextItemInFocusChain(true)
    }

    function find(item, name) {
        if (!item || !item.visible)
            return null
        if (item.objectName === name && usable(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // The focus is nowhere on the screen (and no dialog holds it): give it back.
    function restore() {
        waitingFor = null
        if (!had || !active || !screen || !screen.visible || !Window.window)
            return
        const now = Window.activeFocusItem
        if (taken(now))
            return
        // A control of another screen (one on its way in) has it.
        if (now && now.visible && now.activeFocusOnTab && !inside(now))
            return
        // A dialog or menu over the screen has it.
        for (let p = now; p; p = p.parent)
            if (p === Overlay.overlay)
                return
        if (last && last.visible && inside(last) && !last.enabled) {
            // Disabled while its work runs: it takes the focus back once it is enabled.
            waitingFor = last
            return
        }
        let to = usable(last) ? last : lastName !== "" ? find(screen, lastName) : null
        if (!to)
            to = usable(after) ? after : usable(before) ? before : null
        if (!to) {
            const first = screen.nextItemInFocusChain(true)
            to = usable(first) ? first : null
        }
        if (to) {
            const reason = lastReason === Qt.MouseFocusReason ? Qt.OtherFocusReason : lastReason
            to.forceActiveFocus(reason)
        }
    }

    readonly property bool waitedFor: waitingFor !== null && waitingFor.enabled && waitingFor.visible
    onWaitedForChanged: if (waitedFor) later.restart()
    // After the change that moved the focus has run its course (a list rebuilt, a dialog
    // closed).
    Timer {
        id: later
        interval: 0
        onTriggered: keeper.restore()
    }
}
