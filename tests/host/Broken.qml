import QtQuick

Rectangle {
    colour: "#F4F6F5"
}
