// The preferences could not be opened: why, what to do, and a retry.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

Item {
    id: unopened
    required property HomeState home
    ColumnLayout {
        width: Math.min(parent.width - 48, 480)
        anchors.centerIn: parent
        spacing: 12
        Label {
            objectName: "storeTitle"
            Layout.fillWidth: true
            text: HomeTexts.storeUnopened
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            color: Colors.text
        }
        Label {
            objectName: "storeError"
            Layout.fillWidth: true
            text: unopened.home.storeError
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Colors.red
        }
        Label {
            objectName: "storeHelp"
            Layout.fillWidth: true
            text: HomeTexts.storeHelp
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Colors.secondary
        }
        WideButton {
            objectName: "storeRetry"
            Layout.topMargin: 12
            label: HomeTexts.storeRetry
            primary: true
            action: () => home.reopen()
        }
    }
}
