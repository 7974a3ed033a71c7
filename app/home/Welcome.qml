// The welcome screen, shown while there is no sign-in: the free trial, the privacy
// page and the login by code.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

Flickable {
    id: flick
    objectName: "welcome"
    required property HomeState home
    // The root screen, which holds the dialogs.
    required property Home screen

    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    FocusScroller { flickable: flick }

    ColumnLayout {
        id: column
        width: Math.min(flick.width - 48, 480)
        x: (flick.width - width) / 2
        // Centred in the window while it fits.
        y: Math.max(24, (flick.height - implicitHeight) / 2)
        spacing: 12

        Label {
            objectName: "welcomeTitle"
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: HomeTexts.appName
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 40
            font.weight: Font.Black
            color: Colors.text
        }
        Label {
            objectName: "welcomeSubtitle"
            Layout.fillWidth: true
            Layout.bottomMargin: 32
            text: HomeTexts.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 17
            color: Colors.secondary
        }
        WideButton {
            objectName: "startButton"
            label: flick.home.startLabel
            primary: true
            action: flick.home.startEnabled ? () => home.startTrial() : null
        }
        HomeLink {
            objectName: "privacyLink"
            text: HomeTexts.consent
            color: Colors.secondary
            pixelSize: 13
            onClicked: flick.home.privacy()
        }
        HomeLink {
            objectName: "loginLink"
            text: HomeTexts.haveAccount
            color: Colors.green
            onClicked: flick.screen.openPopup("LoginDialog")
        }
    }
}
