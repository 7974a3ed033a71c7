// The account card: the access status, the number of connections and the payment part.
// The note that a payment is marked is made only while it shows.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

Card {
    id: card
    objectName: "accessCard"
    required property HomeState home
    // "Оплатить": the payment sheet is asked for.
    signal payAsked()

    T.Label {
        objectName: "cardStatus"
        Layout.fillWidth: true
        text: card.home.cardStatus
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 16
        font.bold: !card.home.cardLoading
        color: card.home.cardLoading ? Colors.secondary : card.home.cardStatusColor
    }
    T.Label {
        objectName: "cardConnections"
        Layout.fillWidth: true
        visible: text !== ""
        text: card.home.cardConnections
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: Colors.secondary
    }
    WhenShown {
        Layout.fillWidth: true
        Layout.topMargin: 4
        shown: !card.home.cardLoading && card.home.cardPayment === HomeState.PaymentNote
        Note {
            objectName: "paymentNote"
            text: HomeTexts.paymentMarked
        }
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
