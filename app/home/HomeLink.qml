// A text button: a centred, wrapping label that runs `clicked` when tapped, or on Space or
// Enter once Tab has reached it. Built on the bare button: nothing of the style's button
// (its shadow, ripple and icon) is made.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamrik.Ui

T.Button {
    id: link
    property color color: Colors.green
    property int pixelSize: 15
    property int align: Text.AlignHCenter

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 6
    bottomInset: 6
    padding: 12
    horizontalPadding: 8
    flat: true
    Layout.fillWidth: true
    font.pixelSize: pixelSize
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: T.Label {
        text: link.text
        textFormat: Text.PlainText
        font: link.font
        color: link.color
        wrapMode: Text.Wrap
        horizontalAlignment: link.align
        verticalAlignment: Text.AlignVCenter
    }

    // A plain tint on hover and press (the style's own background draws a shadow layer
    // for a focused flat button, which some renderers place at the window's corner).
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: 8
        color: link.color
        opacity: !link.enabled ? 0 : link.down ? 0.14 : link.hovered ? 0.07 : 0
    }

    FocusRing {
        gap: -2
        controlRadius: 6
    }
}
