import QtQuick

Rectangle {
    color: "#F4F6F5"
    Text {
        anchors.centerIn: parent
        text: "probe"
    }
}
