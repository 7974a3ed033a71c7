// The full-width button, 48 px high. `label` is its text; `primary` fills it with the
// theme's primary colour, otherwise it is outlined with a green label. `action` is a JS
// function run on a click, or null: without an action the button shows disabled and
// ignores presses (screens block a button that way while its work runs).
//     WideButton { label: "Войти"; primary: true; action: () => home.startTrial() }
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamrik.Ui

Item {
    id: wide
    property string label
    // What a screen reader says for it: the label, or a fuller name where the label repeats
    // (the same button on each device's card).
    property string name: label
    property bool primary: false
    property var action: null
    // A click that ran the action.
    signal clicked()

    Layout.fillWidth: true
    implicitWidth: button.implicitWidth
    implicitHeight: 48
    enabled: typeof action === "function"

    // The bare button with its own background and label: nothing of the style's button
    // (its shadow, ripple and icon) is made.
    T.Button {
        id: button
        anchors.fill: parent
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        padding: 12
        horizontalPadding: 8
        text: wide.label
        font.pixelSize: 16
        font.capitalization: Font.MixedCase
        onClicked: {
            const run = wide.action
            if (typeof run === "function") {
                run()
                wide.clicked()
            }
        }
        // Enter presses it as Space does.
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.name: wide.name

        FocusRing { controlRadius: 12 }

        contentItem: T.Label {
            text: wide.label
            textFormat: Text.PlainText
            font: button.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: !wide.enabled ? Qt.rgba(0.106, 0.141, 0.188, 0.38)
                 : wide.primary ? Colors.onDark : Colors.green
        }
        background: Rectangle {
            radius: 12
            color: !wide.primary ? "transparent"
                 : wide.enabled ? button.Material.primary
                 : Qt.rgba(0.106, 0.141, 0.188, 0.12)
            border.width: wide.primary ? 0 : 1
            border.color: wide.enabled ? Colors.outline : Qt.rgba(0.106, 0.141, 0.188, 0.12)
            Rectangle {
                // The pressed and hovered tint.
                anchors.fill: parent
                radius: parent.radius
                color: wide.primary ? Colors.onDark : Colors.green
                opacity: !wide.enabled ? 0 : button.down ? 0.16 : button.hovered ? 0.08 : 0
            }
        }
    }
}
