pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Solvane

// "My recordings": the running, waiting and recently failed jobs, the
// recorded files of the recordings folder, and the folder itself.
Rectangle {
    id: page
    objectName: "recordingsScreen"

    readonly property alias controller: ctl

    color: Theme.pageBackground
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()
    Keys.onPressed: event => {
        if (page.activeFocus && SpatialNavigation.directionOfKey(event.key) >= 0) {
            folderButton.focusItem.forceActiveFocus()
            event.accepted = true
        }
    }

    RecordingsController { id: ctl }

    // The keyboard and the remote start on the folder button; the arrows
    // lead from there to the cards.
    Component.onCompleted: folderButton.focusItem.forceActiveFocus()

    Component { id: filePlayerPage; FilePlayerScreen {} }

    function openFile(path: string, name: string) {
        PageStack.push(filePlayerPage, { url: ctl.fileUrl(path), title: name })
    }

    function askDelete(path: string, fileName: string, opener: Item) {
        Dialogs.open(confirmDelete, { path: path, fileName: fileName }, opener)
    }

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        back: true
        title: L10n.tr.text("recordingsTitle")

        IconButton {
            id: folderButton
            objectName: "chooseFolderButton"
            icon: "folder"
            toolTip: L10n.tr.text("recordingsChooseFolder")
            onClicked: folderDialog.openWith(FilePickerPaths.fromPath(ctl.folder))
        }
    }

    Flickable {
        id: list
        objectName: "recordingsList"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            width: Math.min(list.width - 32, 880)
            x: (list.width - width) / 2
            y: 8
            spacing: 8

            Text {
                objectName: "jobsHeading"
                visible: ctl.jobs.count > 0
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: L10n.tr.text("recordingsActiveHeading")
                font: Theme.titleMediumFont
                color: Theme.primary
                topPadding: 8
            }

            Repeater {
                objectName: "jobRepeater"
                model: ctl.jobs
                delegate: Rectangle {
                    id: jobCard

                    required property string jobId
                    required property string title
                    required property string line
                    required property string kind
                    required property bool active

                    objectName: "job_" + jobId
                    Accessible.role: Accessible.ListItem
                    Accessible.name: title
                    Accessible.description: line
                    width: body.width
                    implicitHeight: jobRow.implicitHeight + 24
                    radius: Theme.cardRadius
                    color: Theme.cardColor

                    RowLayout {
                        id: jobRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 16
                        anchors.rightMargin: 8
                        spacing: 12

                        SvgIcon {
                            name: jobCard.kind === "recording" ? "record" : jobCard.kind === "scheduled" ? "schedule" : "error"
                            color: jobCard.kind === "recording" ? "#E5484D" : jobCard.kind === "scheduled" ? "#1FC7A8" : "#FF6B6B"
                            Layout.alignment: Qt.AlignVCenter
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: "\u2068" + jobCard.title + "\u2069"
                                font.family: Theme.bodyFont.family
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: Theme.onSurface
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "jobLine"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignLeft
                                text: jobCard.line
                                font: Theme.bodySmallFont
                                color: Theme.onSurfaceVariant
                                wrapMode: Text.Wrap
                            }
                        }
                        IconButton {
                            objectName: jobCard.active ? "stopJobButton" : "removeJobButton"
                            icon: jobCard.active ? "stop" : "close"
                            toolTip: jobCard.active ? L10n.tr.text("recordingsStop") : L10n.tr.text("recordingsDelete")
                            onClicked: {
                                if (jobCard.active)
                                    ctl.stopJob(jobCard.jobId)
                                else
                                    ctl.removeJob(jobCard.jobId)
                            }
                        }
                    }
                }
            }

            Item {
                visible: ctl.jobs.count > 0
                width: 1
                height: 8
            }

            Text {
                objectName: "filesHeading"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: L10n.tr.text("recordingsFilesHeading")
                font: Theme.titleMediumFont
                color: Theme.primary
                topPadding: 8
            }

            Text {
                objectName: "noFiles"
                visible: ctl.files.count === 0
                width: parent.width
                topPadding: 24
                bottomPadding: 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.tr.text("recordingsNoFiles")
                font: Theme.bodyFont
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Repeater {
                objectName: "fileRepeater"
                model: ctl.files
                delegate: Item {
                    id: fileItem

                    required property string path
                    required property string name
                    required property string fileName
                    required property string line
                    required property bool deletable

                    objectName: "file_" + name
                    width: body.width
                    implicitHeight: fileCard.implicitHeight

                    TvFocusable {
                        id: fileCard
                        objectName: "fileCard"
                        anchors.left: parent.left
                        anchors.right: deleteButton.visible ? deleteButton.left : parent.right
                        anchors.rightMargin: deleteButton.visible ? 8 : 0
                        implicitHeight: fileRow.implicitHeight + 24
                        radius: Theme.cardRadius
                        accessibleName: fileItem.name
                        accessibleDescription: fileItem.line
                        tapAction: () => page.openFile(fileItem.path, fileItem.name)

                        Rectangle {
                            anchors.fill: parent
                            radius: Theme.cardRadius
                            color: Theme.cardColor

                            RowLayout {
                                id: fileRow
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                spacing: 12

                                SvgIcon {
                                    name: "movie"
                                    color: Theme.onSurfaceVariant
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        Layout.fillWidth: true
                                        horizontalAlignment: Text.AlignLeft
                                        text: "\u2068" + fileItem.name + "\u2069"
                                        font.family: Theme.bodyFont.family
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                        color: Theme.onSurface
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        objectName: "fileLine"
                                        Layout.fillWidth: true
                                        horizontalAlignment: Text.AlignLeft
                                        text: fileItem.line
                                        font: Theme.bodySmallFont
                                        color: Theme.onSurfaceVariant
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }

                    // A file that a job still records into cannot be deleted.
                    IconButton {
                        id: deleteButton
                        objectName: "deleteFileButton"
                        visible: fileItem.deletable
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "delete"
                        toolTip: L10n.tr.text("recordingsDelete")
                        onClicked: page.askDelete(fileItem.path, fileItem.fileName, deleteButton.focusItem)
                    }
                }
            }

            Text {
                objectName: "folderFooter"
                width: parent.width
                topPadding: 16
                // The line reads in the interface language from its start
                // side; the path keeps its own direction inside it.
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                text: (L10n.rtl ? "\u200F" : "\u200E") + L10n.tr.text("recordingsFolder") + ": "
                      + L10n.tr.embedded(ctl.folder)
                font: Theme.labelSmallFont
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    FilePicker {
        id: folderDialog
        objectName: "folderDialog"
        mode: "folder"
        onChosen: folder => ctl.chooseFolder(folder)
    }

    AppDialog {
        id: confirmDelete
        objectName: "deleteRecordingDialog"

        property string path
        property string fileName

        title: L10n.tr.text("recordingsDeleteTitle")

        Text {
            width: confirmDelete.availableWidth
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WrapAnywhere
            text: confirmDelete.fileName
            font: Theme.bodyFont
            color: Theme.onSurface
        }

        footer: DialogButtonBox {
            LayoutMirroring.enabled: L10n.rtl
            LayoutMirroring.childrenInherit: true
            background: null
            padding: 16
            FlatButton {
                objectName: "cancelDeleteRecordingButton"
                text: L10n.tr.text("recordingsCancel")
                onClicked: confirmDelete.close()
            }
            AccentButton {
                objectName: "deleteRecordingButton"
                Material.accent: "#E5484D"
                textColor: "white"
                text: L10n.tr.text("recordingsDelete")
                onClicked: {
                    confirmDelete.close()
                    ctl.deleteFile(confirmDelete.path)
                }
            }
        }
    }
}
