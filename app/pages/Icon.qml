// A small line icon of the secondary screens, drawn rather than loaded so that it needs no
// image format: "back", "refresh", "copy" or "send".
import QtQuick
import Tamrik.Ui

Canvas {
    id: icon
    property string kind
    property color color: Colors.text

    implicitWidth: 24
    implicitHeight: 24
    onKindChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const g = getContext("2d");
        g.reset();
        g.scale(width / 24, height / 24);
        g.strokeStyle = icon.color;
        g.fillStyle = icon.color;
        g.lineWidth = 2;
        g.lineCap = "round";
        g.lineJoin = "round";
        g.beginPath();
        if (kind === "back") {
            g.moveTo(20, 12); g.lineTo(4.5, 12);
            g.moveTo(11, 5); g.lineTo(4, 12); g.lineTo(11, 19);
            g.stroke();
        } else if (kind === "refresh") {
            g.arc(12, 12, 7.5, -Math.PI * 0.35, Math.PI * 1.45, false);
            g.stroke();
            g.beginPath();
            g.moveTo(15, 2.5); g.lineTo(19.5, 6.2); g.lineTo(14.2, 8.4);
            g.closePath();
            g.fill();
        } else if (kind === "copy") {
            g.roundedRect(8, 8, 12, 13, 2, 2);
            g.stroke();
            g.beginPath();
            g.moveTo(5, 16); g.lineTo(4, 16); g.lineTo(4, 4); g.lineTo(15, 4); g.lineTo(15, 5);
            g.stroke();
        } else if (kind === "send") {
            g.moveTo(3, 3.5); g.lineTo(21.5, 12); g.lineTo(3, 20.5); g.lineTo(5.5, 12);
            g.closePath();
            g.fill();
        }
    }
}
