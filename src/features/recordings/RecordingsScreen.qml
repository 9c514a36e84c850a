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
    // Arrows stop at the page, never reaching the screen under it; with the
    // page itself focused they go to the first row.
    Keys.onPressed: event => {
        page.awaitingFirst = false
        if (SpatialNavigation.directionOfKey(event.key) < 0)
            return
        if (page.Window.activeFocusItem === page)
            page.focusFirst()
        event.accepted = true
    }

    RecordingsController { id: ctl }

    // The first row's stop: a job's button, else the first file's card; the
    // folder button while the lists are empty.
    function focusFirst() {
        const job = jobRepeater.count > 0 ? jobRepeater.itemAt(0) : null
        const file = fileRepeater.count > 0 ? fileRepeater.itemAt(0) : null
        const first = job ? page.firstStopOf(job) : file ? page.firstStopOf(file) : null
        page.awaitingFirst = !first
        ;(first ? first : folderButton).focusItem.forceActiveFocus()
    }

    // The first stop of the row above the file at `index`; null above the
    // lists.
    function stopAbove(index: int): Item {
        const row = index > 0 ? fileRepeater.itemAt(index - 1)
                  : jobRepeater.count > 0 ? jobRepeater.itemAt(jobRepeater.count - 1) : null
        return row ? page.firstStopOf(row).focusItem : null
    }

    // A row's first stop; the rows are inline delegates, known here as Items.
    function firstStopOf(row: Item): TvFocusable {
        return row.firstStop as TvFocusable // qmllint disable type
    }

    // Set from the page's arrival until its first row arrives or a key is
    // pressed: the lists fill after the page is shown.
    property bool awaitingFirst: false

    // The row that last held the focus, so that when it goes (a recording
    // ends, a file is deleted) the focus moves to the row that takes its
    // place, or to the one above it when it was the last.
    property Item focusedRow: null
    property bool focusedAtEnd: false
    property int lostPlace: -1

    function rowAt(place: int): Item {
        return place < jobRepeater.count ? jobRepeater.itemAt(place) : fileRepeater.itemAt(place - jobRepeater.count)
    }

    // The button at a row's end (a job's stop or remove, a file's delete)
    // when `atEnd` and it is shown, else the row's first stop.
    function stopOf(row: Item, atEnd: bool): Item {
        const end = row.endStop as TvFocusable // qmllint disable type
        return atEnd && end.visible ? end.focusItem : page.firstStopOf(row).focusItem
    }

    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            for (let p = page.Window.activeFocusItem; p && p !== page; p = p.parent) {
                if (p.objectName.startsWith("job_") || p.objectName.startsWith("file_")) {
                    page.focusedRow = p
                    page.focusedAtEnd = (p.endStop as TvFocusable).focusItem.activeFocus // qmllint disable type
                    page.lostPlace = -1
                    return
                }
            }
            page.settleLost()
        }
    }

    function rowGone(row: Item, place: int) {
        if (row !== page.focusedRow)
            return
        page.focusedRow = null
        page.lostPlace = place
        Qt.callLater(page.settleLost) // qmllint disable type
    }

    // Once the focus is nowhere the user put it (the page itself, or out of
    // the page while none of its dialogs is open), the row at the lost
    // row's place takes it.
    function settleLost() {
        if (page.lostPlace < 0 || confirmDelete.visible || folderDialog.visible)
            return
        const item = page.Window.activeFocusItem
        let p = item
        while (p && p !== page)
            p = p.parent
        if (p === page && item !== page)
            return
        const place = Math.min(page.lostPlace, jobRepeater.count + fileRepeater.count - 1)
        page.lostPlace = -1
        if (place >= 0)
            page.stopOf(page.rowAt(place), page.focusedAtEnd).forceActiveFocus()
        else
            folderButton.focusItem.forceActiveFocus()
    }

    // Once the page is the current one (earlier, the closing page still
    // holds the focus), the keyboard starts on the first row.
    StackView.onActivated: page.focusFirst()
    // Until then (the page sliding in) the keys start on the folder button.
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
            // Along the bar to the back button, not down to the first row.
            arrowTarget: direction => direction === (L10n.rtl ? SpatialNavigation.Right : SpatialNavigation.Left)
                                      ? topBar.backButton.focusItem : null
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
                id: jobRepeater
                objectName: "jobRepeater"
                onItemAdded: index => { if (index === 0 && page.awaitingFirst) page.focusFirst() }
                onItemRemoved: (index, item) => page.rowGone(item, index)
                model: ctl.jobs
                delegate: Rectangle {
                    id: jobCard

                    required property string jobId
                    required property string title
                    required property string line
                    required property string kind
                    required property bool active
                    readonly property Item firstStop: jobButton
                    readonly property Item endStop: jobButton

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
                            id: jobButton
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
                id: fileRepeater
                objectName: "fileRepeater"
                onItemAdded: index => { if (index === 0 && page.awaitingFirst) page.focusFirst() }
                onItemRemoved: (index, item) => page.rowGone(item, jobRepeater.count + index)
                model: ctl.files
                delegate: Item {
                    id: fileItem

                    required property string path
                    required property string name
                    required property string fileName
                    required property string line
                    required property bool deletable
                    required property int index
                    readonly property Item firstStop: fileCard
                    readonly property Item endStop: deleteButton

                    objectName: "file_" + name
                    width: body.width
                    implicitHeight: fileCard.implicitHeight

                    TvFocusable {
                        id: fileCard
                        objectName: "fileCard"
                        anchors.left: parent.left
                        anchors.right: deleteButton.visible ? deleteButton.left : parent.right
                        // Room for the focused card's growth, which would
                        // otherwise cover the button.
                        anchors.rightMargin: deleteButton.visible ? 8 + fileItem.width * 0.035 : 0
                        implicitHeight: fileRow.implicitHeight + 24
                        radius: Theme.cardRadius
                        accessibleName: fileItem.name
                        accessibleDescription: fileItem.line
                        tapAction: () => page.openFile(fileItem.path, fileItem.name)
                        // Up reaches the row above, even a job's row whose
                        // only stop stands at its end.
                        arrowTarget: direction => direction === SpatialNavigation.Up ? page.stopAbove(fileItem.index) : null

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
        // After the focus has gone back to the row, or found it gone.
        onClosed: Qt.callLater(page.settleLost) // qmllint disable type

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
