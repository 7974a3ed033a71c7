// Gives the focus back, when a popup closes, to the control that had it when the popup
// opened, as it had it (with its ring after Tab), so the keyboard goes on from there.
// Put it inside the popup:
//     Drawer { FocusReturn { popup: sheet } }
import QtQuick
import QtQuick.Templates as T

QtObject {
    id: giver
    property T.Popup popup: null
    // The item that had the focus: a control (with its focus reason) or any other item.
    property var item: null
    property int reason: Qt.OtherFocusReason

    property Connections watch: Connections {
        target: giver.popup
        function onAboutToShow() {
            const overlay = giver.popup.parent
            giver.item = overlay ? overlay.Window.activeFocusItem : null
            giver.reason = giver.item && giver.item.focusReason !== undefined ? giver.item.focusReason
                                                            : Qt.OtherFocusReason
        }
        function onClosed() {
            // Only while the focus is still the closed popup's (or nobody's): a popup that
            // opened meanwhile keeps it.
            const overlay = giver.popup.parent
            const now = overlay ? overlay.Window.activeFocusItem : null
            let ours = !now || now === overlay.Window.contentItem
            for (let p = now; p && !ours; p = p.parent)
                ours = p === giver.popup.contentItem.parent
            if (ours && giver.item && giver.item.visible)
                giver.item.forceActiveFocus(giver.reason)
            giver.item = null
        }
    }
}
