// The account card: the access status, the number of connections and the payment part.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

Card {
    id: card
    objectName: "accessCard"
    required property HomeState home
    // "Оплатить": the payment sheet is asked for.
    signal payAsked()

    Label {
        objectName: "cardStatus"
        Layout.fillWidth: true
        text: card.home.cardStatus
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        font.bold: !card.home.cardLoading
        color: card.home.cardLoading ? Colors.secondary : card.home.cardStatusColor
    }
    Label {
        objectName: "cardConnections"
        Layout.fillWidth: true
        visible: text !== ""
        text: card.home.cardConnections
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: Colors.secondary
    }
    Note {
        objectName: "paymentNote"
        Layout.topMargin: 4
        visible: !card.home.cardLoading && card.home.cardPayment === HomeState.PaymentNote
        text: HomeTexts.paymentMarked
    }
    WideButton {
        objectName: "payButton"
        Layout.topMargin: 4
        visible: !card.home.cardLoading && card.home.cardPayment === HomeState.PayButton
        label: HomeTexts.pay
        primary: card.home.cardPayPrimary
        action: () => card.payAsked()
    }
}
