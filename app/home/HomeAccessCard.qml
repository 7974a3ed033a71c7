// The account card: the access status, the number of connections and the payment part.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik 1.0
import "qrc:/tamrik/ui"

Card0 {
    id: card
    objectName: "accessCard"
    property HomeState home

    Label {
        objectName: "cardStatus"
        Layout.fillWidth: true
        text: home.cardStatus
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        font.bold: !home.cardLoading
        color: home.cardLoading ? Colors.secondary : home.cardStatusColor
    }
    Label {
        objectName: "cardConnections"
        Layout.fillWidth: true
        visible: text !== ""
        text: home.cardConnections
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: Colors.secondary
    }
    Note {
        objectName: "paymentNote"
        Layout.topMargin: 4
        visible: !home.cardLoading && home.cardPayment === "note"
        text: home.texts.paymentMarked
    }
    Btn {
        objectName: "payButton"
        Layout.topMargin: 4
        visible: !home.cardLoading && home.cardPayment === "button"
        label: home.texts.pay
        primary: home.cardPayPrimary
        action: () => home.run("pay")
    }
}
