// A read-only text the user can select and copy: mouse selection, Ctrl+C and Ctrl+A, and
// the usual right-click menu (also Shift+F10 or the menu key) with "Копировать" and
// "Выделить всё". The selection is drawn in a colour that stands out on every background
// a selectable text sits on.
import QtQuick
import QtQuick.Controls
import Tamrik.Ui

TextEdit {
    id: box

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    persistentSelection: menu.visible
    wrapMode: TextEdit.Wrap
    color: Colors.text
    selectionColor: Colors.selection
    selectedTextColor: Colors.selectedText
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    function openMenu(x, y) {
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
        }
    }

    Menu {
        id: menu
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
            objectName: box.objectName + "Copy"
            text: "Копировать"
            Accessible.name: text
            enabled: box.selectedText !== ""
            onTriggered: box.copy()
        }
        MenuItem {
            objectName: box.objectName + "SelectAll"
            text: "Выделить всё"
            Accessible.name: text
            enabled: box.text !== ""
            onTriggered: box.selectAll()
        }
    }
}
