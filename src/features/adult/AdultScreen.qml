pragma ComponentBehavior: Bound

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

    color: Theme.pageBackground
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()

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
            icon: L10n.rtl ? "arrow_forward" : "arrow_back"
            toolTip: L10n.tr.text("navBack")
            onClicked: PageStack.pop()
        }
        TopBar {
            anchors.left: backButton.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            color: "transparent"
            title: L10n.tr.text("adultTitle")

            FlatButton {
                objectName: "lockButton"
                Material.foreground: Theme.primary
                icon.source: Icons.url("padlock", "white")
                text: L10n.tr.text("adultLock")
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
                text: L10n.tr.text("adultIntro")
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
                    SvgIcon { color: Theme.primary; name: "padlock" }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.text("adultPinHint")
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
                text: L10n.tr.text("adultEmpty")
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
            accessibleName: card.name
            accessibleDescription: card.line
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
                        name: card.failed ? "error" : "playlist_play"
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
                        toolTip: L10n.tr.text("adultDelete")
                        icon: "delete"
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
                text: L10n.tr.text("adultFreeLists")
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
                            id: oneTapItem
                            required property var modelData
                            width: oneTap.width
                            implicitHeight: 48
                            accessibleName: modelData.label
                            tapAction: () => controller.addOneTap(modelData.label, modelData.address)
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                Text {
                                    Layout.fillWidth: true
                                    text: oneTapItem.modelData.label
                                    font: Theme.bodyFont
                                    color: Theme.onSurface
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                                SvgIcon {
                                    color: Theme.primary
                                    name: "add_circle"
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
        accessibleName: L10n.tr.text("adultAddSource")
        // The teal frame would vanish on the teal button.
        frameColor: Theme.onSurface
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
                    name: "add"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.tr.text("adultAddSource")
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
