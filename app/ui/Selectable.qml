// A read-only text the user can select and copy: mouse selection, Ctrl+C and Ctrl+A, and
// the usual right-click menu (also Shift+F10 or the menu key) with "Копировать" (the
// selection, or the whole text when nothing is selected) and "Выделить всё". Tab reaches
// it, with a ring while it has the focus from the keyboard; with `scroller` set, the
// arrows, Page Up, Page Down, Home and End scroll that view. The selection is drawn in a
// colour that stands out on every background a selectable text sits on.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

TextEdit {
    id: box

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    activeFocusOnTab: true
    // The view that the keys scroll, if any.
    property Flickable scroller: null
    // The focus came from the keyboard, not from a click into the text: the ring shows.
    readonly property bool visualFocus: activeFocus && !clicked
    property bool clicked: false
    onActiveFocusChanged: if (!activeFocus) clicked = false
    persistentSelection: menu !== null && menu.visible
    wrapMode: TextEdit.Wrap
    color: Colors.text
    selectionColor: Colors.selection
    selectedTextColor: Colors.selectedText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.focusable: true

    function copyText() {
        if (selectedText !== "") {
            copy()
        } else {
            selectAll()
            copy()
            deselect()
        }
    }
    function scrollBy(dy) {
        const most = Math.max(0, scroller.contentHeight - scroller.height)
        scroller.contentY = Math.max(0, Math.min(most, scroller.contentY + dy))
    }

    PointHandler {
        // Passive: the text still selects, the click only hides the keyboard ring.
        onActiveChanged: if (active) box.clicked = true
    }
    FocusRing {
        control: box
        gap: 4
        controlRadius: 4
    }

    // The menu is made on its first opening: most texts are never right-clicked.
    property Menu menu: null
    function openMenu(x, y) {
        if (!menu)
            menu = menuMaker.createObject(box, { parent: box })
        menu.popup(box, x, y)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => box.openMenu(point.position.x, point.position.y)
    }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu
                || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            box.openMenu(box.cursorRectangle.x, box.cursorRectangle.y + box.cursorRectangle.height)
            event.accepted = true
        } else if (box.scroller && event.modifiers === Qt.NoModifier) {
            const line = 3 * box.font.pixelSize
            const page = box.scroller.height - line
            const steps = { [Qt.Key_Up]: -line, [Qt.Key_Down]: line, [Qt.Key_PageUp]: -page,
                            [Qt.Key_PageDown]: page, [Qt.Key_Home]: -box.scroller.contentHeight,
                            [Qt.Key_End]: box.scroller.contentHeight }
            if (steps[event.key] !== undefined) {
                box.scrollBy(steps[event.key])
                event.accepted = true
            }
        }
    }

    // A menu item's plain tint while the keyboard or the pointer is on it (the style's own
    // draws a ripple layer that the software renderer puts at the window's corner).
    component MenuTint: Rectangle {
        required property MenuItem item
        implicitWidth: 200
        implicitHeight: 40
        color: Colors.text
        opacity: item.enabled && (item.highlighted || item.hovered) ? 0.08 : 0
    }

    Component {
        id: menuMaker
        Menu {
            objectName: box.objectName + "Menu"
            // Closes on Escape and gives the focus back to the text.
            focus: true
            background: Rectangle {
                implicitWidth: 200
                radius: 8
                color: Colors.card
                border.width: 1
                border.color: Qt.rgba(0.106, 0.141, 0.188, 0.16)
            }
            MenuItem {
                id: copyItem
                objectName: box.objectName + "Copy"
                text: "Копировать"
                Accessible.name: text
                enabled: box.text !== ""
                onTriggered: box.copyText()
                background: MenuTint { item: copyItem }
            }
            MenuItem {
                id: allItem
                objectName: box.objectName + "SelectAll"
                text: "Выделить всё"
                Accessible.name: text
                enabled: box.text !== ""
                onTriggered: box.selectAll()
                background: MenuTint { item: allItem }
            }
        }
    }
}
