// Gives the focus back, when a popup closes, to the control that had it before the popup
// opened, as it had it (with its ring after Tab), so the keyboard goes on from there.
// Put it inside the popup:
//     Drawer { FocusReturn { popup: sheet } }
import QtQuick
import QtQuick.Templates as T

QtObject {
    id: giver
    property T.Popup popup: null
    // The last item outside every popup that had the focus (with its focus reason): the
    // one the popup was opened from, whatever the popup focuses first when it opens.
    property Item item: null
    property int reason: Qt.OtherFocusReason

    readonly property Item overlay: popup ? popup.parent : null
    readonly property Item now: overlay ? overlay.Window.activeFocusItem : null
    onNowChanged: {
        if (!now || now === overlay.Window.contentItem)
            return
        for (let p = now; p; p = p.parent)
            if (p === overlay)
                return
        item = now
        reason = now.focusReason !== undefined ? now.focusReason : Qt.OtherFocusReason
    }

    property Connections watch: Connections {
        target: giver.popup
        function onClosed() {
            // Only while the focus is still the closed popup's (or nobody's): a popup that
            // opened meanwhile keeps it.
            const now = giver.now
            let ours = !now || now === giver.overlay.Window.contentItem
            for (let p = now; p && !ours; p = p.parent)
                ours = p === giver.popup.contentItem.parent
            if (ours && giver.item && giver.item.visible && giver.item.enabled)
                giver.item.forceActiveFocus(giver.reason === Qt.MouseFocusReason ? Qt.OtherFocusReason
                                                                                 : giver.reason)
        }
    }
}
