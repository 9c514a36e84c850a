import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// The adult section's page: its playlists, adding by paste, the one-tap
// lists. Back leaves the section open; "Lock" closes it and the page.
Rectangle {
    id: screen
    objectName: "adultScreen"

    readonly property string lang: L10n.language
    color: Theme.pageBackground
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()

    readonly property string lockIcon: "<path fill='currentColor' d='M18 8h-1V6A5 5 0 0 0 7 6v2H6a2 2 0 0 0-2 2v10a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V10a2 2 0 0 0-2-2zM9 6a3 3 0 0 1 6 0v2H9V6z'/>"

    AdultScreenController { id: controller }

    function openAddDialog() { addDialog.openEmpty() }

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        color: Theme.topBarBackground

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconBody: L10n.rtl ? "<path fill='currentColor' d='M4 11h12.2l-5.6-5.6L12 4l8 8-8 8-1.4-1.4 5.6-5.6H4z'/>"
                               : "<path fill='currentColor' d='M20 11H7.8l5.6-5.6L12 4l-8 8 8 8 1.4-1.4L7.8 13H20z'/>"
            onClicked: PageStack.pop()
        }
        TopBar {
            anchors.left: backButton.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            color: "transparent"
            title: (screen.lang, L10n.text("adultTitle"))

            Button {
                objectName: "lockButton"
                flat: true
                Material.foreground: Theme.primary
                icon.source: "data:image/svg+xml;base64," + Qt.btoa("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>" + screen.lockIcon + "</svg>")
                text: (screen.lang, L10n.text("adultLock"))
                onClicked: { controller.lock(); PageStack.pop() }
            }
        }
    }

    ListView {
        id: list
        objectName: "adultList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 8
        clip: true
        bottomMargin: 88
        model: controller.sources

        header: ColumnLayout {
            width: list.width
            spacing: 12
            Text {
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                text: (screen.lang, L10n.text("adultIntro"))
                wrapMode: Text.Wrap
                font: Theme.bodySmallFont
                color: Theme.onSurfaceVariant
                horizontalAlignment: Text.AlignLeft
            }
            AppCard {
                objectName: "pinHint"
                visible: !controller.hasPin
                Layout.fillWidth: true
                Layout.preferredHeight: hint.implicitHeight + 24
                RowLayout {
                    id: hint
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    SvgIcon { color: Theme.primary; body: screen.lockIcon }
                    Text {
                        Layout.fillWidth: true
                        text: (screen.lang, L10n.text("adultPinHint"))
                        wrapMode: Text.Wrap
                        font: Theme.bodySmallFont
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
            Text {
                objectName: "emptyText"
                visible: controller.sources.count === 0
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                text: (screen.lang, L10n.text("adultEmpty"))
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.bodyFont
                color: Theme.onSurfaceVariant
            }
        }

        delegate: TvFocusable {
            id: card
            required property var sourceId
            required property string name
            required property bool refreshing
            required property bool failed
            required property string line
            width: list.width
            implicitHeight: cardBox.implicitHeight
            radius: Theme.cardRadius
            tapAction: () => controller.refresh(sourceId)

            Rectangle {
                id: cardBox
                anchors.fill: parent
                implicitHeight: cardRow.implicitHeight + 24
                radius: Theme.cardRadius
                color: Theme.cardColor
                RowLayout {
                    id: cardRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 16
                    anchors.rightMargin: 4
                    spacing: 12
                    BusyIndicator {
                        visible: card.refreshing
                        running: visible
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        Material.accent: Theme.primary
                    }
                    SvgIcon {
                        visible: !card.refreshing
                        color: card.failed ? Theme.error : Theme.primary
                        body: card.failed
                              ? "<path fill='currentColor' d='M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm1 15h-2v-2h2v2zm0-4h-2V7h2v6z'/>"
                              : "<path fill='currentColor' d='M3 6h12v2H3zm0 4h12v2H3zm0 4h8v2H3zm14-4v8l6-4z'/>"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: card.name
                            font.family: Theme.bodyFont.family
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: Theme.onSurface
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            objectName: "cardLine"
                            Layout.fillWidth: true
                            text: card.line
                            font: Theme.bodySmallFont
                            color: card.failed ? Theme.error : Theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    IconButton {
                        objectName: "deleteButton"
                        toolTip: (screen.lang, L10n.text("adultDelete"))
                        iconBody: "<path fill='currentColor' d='M6 19a2 2 0 0 0 2 2h8a2 2 0 0 0 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z'/>"
                        onClicked: controller.remove(card.sourceId)
                    }
                }
            }
        }

        footer: ColumnLayout {
            width: list.width
            spacing: 8
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: (screen.lang, L10n.text("adultFreeLists"))
                font.family: Theme.bodyFont.family
                font.pixelSize: 15
                font.bold: true
                color: Theme.primary
                horizontalAlignment: Text.AlignLeft
            }
            AppCard {
                objectName: "oneTapCard"
                Layout.fillWidth: true
                Layout.preferredHeight: oneTap.implicitHeight
                Column {
                    id: oneTap
                    width: parent.width
                    Repeater {
                        model: controller.oneTapLists
                        delegate: TvFocusable {
                            required property var modelData
                            width: oneTap.width
                            implicitHeight: 48
                            tapAction: () => controller.addOneTap(modelData.label, modelData.address)
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.label
                                    font: Theme.bodyFont
                                    color: Theme.onSurface
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                                SvgIcon {
                                    color: Theme.primary
                                    body: "<path fill='currentColor' d='M13 7h-2v4H7v2h4v4h2v-4h4v-2h-4V7zm-1-5a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 18a8 8 0 1 1 0-16 8 8 0 0 1 0 16z'/>"
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    TvFocusable {
        id: addButton
        objectName: "addSourceButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: addRow.implicitWidth + 40
        height: 56
        radius: 16
        tapAction: () => screen.openAddDialog()

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.primary
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 8
                SvgIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.onPrimary
                    body: "<path fill='currentColor' d='M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6z'/>"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: (screen.lang, L10n.text("adultAddSource"))
                    font: Theme.labelFont
                    color: Theme.onPrimary
                }
            }
        }
    }

    AddAdultSourceDialog {
        id: addDialog
        controller: controller
    }
}
