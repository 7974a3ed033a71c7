// The home screen: one scrolling list, 20 px margin, at most 480 px wide and centred.
// Pulling it down past the top reloads the account record.
//
// A part that shows only in some states (the refresh spinner, the lines under the state,
// the banners, "Понятно") is made when it shows and goes when it hides; the controls are
// the bare ones with the look drawn here, so the list makes only what the screen shows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Tamrik.Ui
import Tamrik.Home

Flickable {
    id: flick
    objectName: "homeList"
    required property HomeState home
    // The root screen, which holds the dialogs and asks for the secondary screens.
    required property Home screen

    // Below the last row, room for a toast: every row can be scrolled clear of the bar.
    contentHeight: column.implicitHeight + 40 + 72
    boundsBehavior: Flickable.DragOverBounds
    ScrollBar.vertical: ScrollBar {}
    FocusScroller { flickable: flick }
    onDragEnded: {
        if (contentY < -64 && !home.refreshing)
            home.refresh()
    }

    WhenShown {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(4, -flick.contentY - height - 4)
        width: 40
        height: 40
        shown: flick.home.refreshing || flick.contentY < -24
        z: 2
        BusyIndicator {
            objectName: "refreshing"
            running: true
            Accessible.name: HomeTexts.refreshing
        }
    }

    ColumnLayout {
        id: column
        width: Math.min(flick.width - 40, 480)
        x: (flick.width - width) / 2
        y: 20
        spacing: 12

        T.Label {
            objectName: "homeTitle"
            Layout.fillWidth: true
            text: flick.home.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 30
            font.bold: true
            color: Colors.text
        }
        T.Label {
            objectName: "deviceLine"
            Layout.fillWidth: true
            Layout.topMargin: -8
            visible: text !== ""
            text: flick.home.deviceLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Colors.secondary
        }

        HomeConnectButton {
            objectName: "connectButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            tint: flick.home.stateColor
            actionName: flick.home.connectName
            stateName: flick.home.stateText
            // Busy whenever it shows "Подождите", whoever started the work.
            AccessibleState.busy: flick.home.buttonState === HomeState.Working
            onTapped: flick.home.toggle()
        }
        T.Label {
            objectName: "stateText"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: flick.home.stateText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.bold: true
            color: flick.home.stateColor
            Behavior on color { ColorAnimation { duration: 250 } }
        }
        Item {
            // The lines under the state: the traffic and the core's note while the tunnel
            // is up, the failure while it is not. Their room is kept when they come and
            // go, so nothing below jumps.
            objectName: "stateLines"
            Layout.fillWidth: true
            implicitHeight: Math.max(lines.implicitHeight, reserve.height)

            // Room for the traffic line and a note of two lines.
            Item {
                id: reserve
                height: trafficMetrics.height + 4 + 2 * noteMetrics.height
            }
            TextMetrics { id: trafficMetrics; font.pixelSize: 14; text: "↓ 1" }
            TextMetrics { id: noteMetrics; font.pixelSize: 12; text: "Р" }

            ColumnLayout {
                id: lines
                width: parent.width
                spacing: 4
                WhenShown {
                    Layout.fillWidth: true
                    shown: flick.home.trafficLine !== ""
                    T.Label {
                        objectName: "trafficLine"
                        text: flick.home.trafficLine
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 14
                        color: Colors.secondary
                        Accessible.name: flick.home.trafficName
                    }
                }
                WhenShown {
                    Layout.fillWidth: true
                    shown: flick.home.coreNote !== ""
                    T.Label {
                        objectName: "coreNote"
                        text: flick.home.coreNote
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Colors.secondary
                    }
                }
                WhenShown {
                    Layout.fillWidth: true
                    shown: flick.home.failureLine !== ""
                    Selectable {
                        // Selectable, so the user can copy the failure for support.
                        objectName: "failureLine"
                        text: flick.home.failureLine
                        horizontalAlignment: TextEdit.AlignHCenter
                        font.pixelSize: 13
                        color: Colors.red
                    }
                }
            }
        }

        WhenShown {
            Layout.fillWidth: true
            Layout.topMargin: 4
            shown: flick.home.batteryBanner
            Card {
                objectName: "batteryBanner"
                T.Label {
                    Layout.fillWidth: true
                    text: HomeTexts.batteryTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.bold: true
                    color: Colors.text
                }
                T.Label {
                    Layout.fillWidth: true
                    text: HomeTexts.batteryText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.25
                    font.pixelSize: 14
                    color: Colors.secondary
                }
                WideButton {
                    objectName: "batteryButton"
                    Layout.topMargin: 4
                    label: HomeTexts.batteryButton
                    primary: true
                    action: () => flick.home.allowBattery()
                }
            }
        }
        WhenShown {
            Layout.fillWidth: true
            Layout.topMargin: 4
            shown: flick.home.updateBanner
            Card {
                objectName: "updateBanner"
                T.Label {
                    Layout.fillWidth: true
                    text: HomeTexts.updateTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.bold: true
                    color: Colors.text
                }
                WideButton {
                    objectName: "updateButton"
                    Layout.topMargin: 4
                    label: flick.home.updateLabel
                    primary: true
                    action: flick.home.updateEnabled ? () => flick.home.update() : null
                }
            }
        }

        Repeater {
            model: flick.home.notices
            Note {
                required property string modelData
                required property int index
                objectName: "notice" + index
                text: modelData
            }
        }
        WhenShown {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: -8
            shown: flick.home.noticesDismissable
            HomeLink {
                objectName: "noticesDone"
                text: HomeTexts.noticesDone
                color: Colors.green
                onClicked: flick.home.closeNotices()
            }
        }

        HomeAccessCard {
            Layout.topMargin: 4
            home: flick.home
            onPayAsked: flick.screen.openPopup("PaySheet")
        }

        Rectangle {
            // The ad switch.
            objectName: "adsRow"
            Layout.fillWidth: true
            implicitHeight: adsLine.implicitHeight + 28
            radius: 14
            color: Colors.card
            RowLayout {
                id: adsLine
                x: 16
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    T.Label {
                        Layout.fillWidth: true
                        text: HomeTexts.adsTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 16
                        color: Colors.text
                    }
                    T.Label {
                        Layout.fillWidth: true
                        text: HomeTexts.adsSubtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Colors.secondary
                    }
                }
                T.Switch {
                    id: ads
                    objectName: "adsSwitch"
                    // The style's switch adds a text and a ripple; only the track is drawn.
                    implicitWidth: implicitIndicatorWidth + spacing + leftPadding + rightPadding
                    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding
                    padding: 8
                    spacing: 8
                    checked: flick.home.ads
                    enabled: flick.home.adsEnabled
                    // A change restarts the tunnel: the switch takes focus only from Tab,
                    // never from a click or by default, so a stray Space changes nothing.
                    focusPolicy: Qt.TabFocus
                    Accessible.name: HomeTexts.adsTitle
                    Accessible.description: HomeTexts.adsSubtitle
                    onToggled: flick.home.setAds(checked)
                    // Drawn here: the style's handle relies on a shadow effect that not
                    // every renderer draws, which leaves it invisible on white.
                    indicator: Rectangle {
                        implicitWidth: 48
                        implicitHeight: 28
                        x: ads.leftPadding
                        y: (ads.height - height) / 2
                        radius: 14
                        opacity: ads.enabled ? 1 : 0.45
                        color: ads.checked ? Colors.green : Colors.switchOff
                        border.width: ads.checked ? 0 : 2
                        border.color: Colors.switchEdge
                        Behavior on color { ColorAnimation { duration: 150 } }
                        Rectangle {
                            width: ads.checked ? 20 : 14
                            height: width
                            radius: width / 2
                            anchors.verticalCenter: parent.verticalCenter
                            x: ads.checked ? parent.width - width - 4 : 7
                            color: ads.checked ? Colors.onDark : Colors.switchEdge
                            Behavior on x { NumberAnimation { duration: 150 } }
                        }
                        FocusRing {
                            control: ads
                            controlRadius: 14
                        }
                    }
                }
            }
        }

        Repeater {
            model: flick.home.menuList
            HomeRow {
                required property string rowText
                required property int rowAction
                required property string rowName
                objectName: "row_" + rowName
                text: rowText
                onClicked: flick.screen.choose(rowAction)
            }
        }
    }
}
