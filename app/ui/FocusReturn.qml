// Gives the focus back, when a popup closes, to the control that had it when the popup
// opened, as it had it (with its ring after Tab), so the keyboard goes on from there.
// Put it inside the popup:
//     Drawer { FocusReturn { popup: sheet } }
import QtQuick
import QtQuick.Templates as T

QtObject {
    property T.Popup popup: null
    property Item item: null
    property int reason: Qt.OtherFocusReason

    property Connections watch: Connections {
        target: popup
        function onAboutToShow() {
            const overlay = popup.parent
            item = overlay ? overlay.Window.activeFocusItem : null
            reason = item && item.focusReason !== undefined ? item.focusReason
                                                            : Qt.OtherFocusReason
        }
        function onClosed() {
            // Only while the focus is still the closed popup's (or nobody's): a popup that
            // opened meanwhile keeps it.
            const overlay = popup.parent
            const now = overlay ? overlay.Window.activeFocusItem : null
            let ours = !now || now === overlay.Window.contentItem
            for (let p = now; p && !ours; p = p.parent)
                ours = p === popup.contentItem.parent
            if (ours && item && item.visible)
                item.forceActiveFocus(reason)
            item = null
        }
    }
}
