pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Qt.labs.folderlistmodel
import Solvane

// The program's one file picker, in the dialog style: choose a file to open,
// a name (or a full path) to save under, or a folder. Keys: Up and Down move
// in the list, Return opens a folder or takes a file, Backspace goes up a
// folder, Tab moves between the list, the name field and the buttons,
// Escape cancels. It opens in the folder of `suggested` when that exists,
// else in Documents, else in the home folder.
//
//   FilePicker { mode: "save"; onChosen: (file) => ctl.saveBackup(file) }
//   picker.openWith(suggestedUrl)   // or .then(file => { if (file) ... })
//   Dialogs.open(picker, { suggested: suggestedUrl }, opener)
AppDialog {
    id: picker
    objectName: "filePicker"

    // "open", "save" or "folder".
    property string mode: "open"
    property var nameFilters: []
    // The folder on show.
    property url folder: FilePickerPaths.startFolder()
    // Why the typed name was not taken; empty when nothing is wrong.
    property string problem: ""

    signal chosen(url file)
    property DialogReply reply

    title: mode === "save" ? L10n.tr.text("filesSaveTitle")
                           : mode === "folder" ? L10n.tr.text("filesFolderTitle") : L10n.tr.text("filesOpenTitle")

    // Opens in the folder of `suggested` (a file or folder address), with its
    // file name in the name field when saving; answers the chosen file.
    property var suggested: ""
    function openWith(suggested) {
        return Dialogs.open(picker, { suggested: suggested })
    }
    onAboutToShow: {
        picker.folder = FilePickerPaths.folderFor(suggested ? suggested : "")
        nameField.text = picker.mode === "save" && suggested ? FilePickerPaths.fileName(suggested) : ""
        picker.problem = ""
    }
    onClosed: picker.suggested = ""


    function showFolder(url) {
        picker.folder = url
        picker.problem = ""
        list.currentIndex = 0
    }

    function goUp() {
        picker.showFolder(FilePickerPaths.parentFolder(picker.folder))
    }

    // Takes the row under the list's cursor: a folder opens, a file is the
    // choice (open) or fills the name field (save).
    function takeRow(index) {
        if (index < 0 || index >= folderModel.count)
            return
        const url = folderModel.get(index, "fileUrl")
        if (folderModel.get(index, "fileIsDir")) {
            picker.showFolder(url)
        } else if (picker.mode === "open") {
            picker.finish(url)
        } else if (picker.mode === "save") {
            nameField.text = folderModel.get(index, "fileName")
            nameField.forceActiveFocus()
        }
    }

    function takeChoice() {
        if (picker.mode === "folder") {
            picker.finish(picker.folder)
            return
        }
        if (picker.mode === "open") {
            const typed = nameField.text.length > 0 ? FilePickerPaths.resolve(picker.folder, nameField.text) : ""
            if (typed.toString().length > 0 && FilePickerPaths.isFolder(typed)) {
                picker.showFolder(typed)
                nameField.text = ""
            } else if (typed.toString().length > 0) {
                picker.finish(typed)
            } else {
                picker.takeRow(list.currentIndex)
            }
            return
        }
        const file = FilePickerPaths.resolve(picker.folder, nameField.text)
        if (file.toString().length === 0) {
            nameField.forceActiveFocus()
            return
        }
        if (FilePickerPaths.isFolder(file)) {
            picker.problem = L10n.tr.format("filesIsFolder", { name: FilePickerPaths.displayPath(file) })
            return
        }
        const parentFolder = FilePickerPaths.parentFolder(file)
        if (!FilePickerPaths.isFolder(parentFolder)) {
            picker.problem = L10n.tr.format("filesFolderMissing", { folder: FilePickerPaths.displayPath(parentFolder) })
            return
        }
        picker.finish(file)
    }

    function finish(url) {
        if (picker.reply)
            picker.reply.finish(url)
        picker.close()
        picker.chosen(url)
    }

    width: Math.min(parent ? parent.width - 48 : 560, 640)
    onOpened: (picker.mode === "save" ? nameField : list).forceActiveFocus()

    Column {
        width: picker.availableWidth
        spacing: 12

        Row {
            width: parent.width
            spacing: 8

            IconButton {
                id: upButton
                objectName: "filePickerUp"
                icon: "expand_less"
                toolTip: L10n.tr.text("filesUp")
                onClicked: picker.goUp()
            }

            Text {
                id: pathLabel
                objectName: "filePickerPath"
                width: parent.width - upButton.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                // A path reads left to right in every language.
                text: "\u2066" + FilePickerPaths.displayPath(picker.folder) + "\u2069"
                elide: Text.ElideMiddle
                // Set, so that it mirrors to the start side in right-to-left layouts.
                horizontalAlignment: Text.AlignLeft
                font: Theme.bodyFont
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: FilePickerPaths.displayPath(picker.folder)
            }
        }

        Rectangle {
            width: parent.width
            height: Math.min(320, Math.max(160, (picker.parent ? picker.parent.height : 600) - 360))
            radius: 12
            color: Theme.surfaceContainer
            border.width: list.activeFocus ? 2 : 0
            border.color: Theme.focusFrame

            ListView {
                id: list
                objectName: "filePickerList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                boundsBehavior: Flickable.StopAtBounds
                Accessible.role: Accessible.List
                Accessible.name: FilePickerPaths.displayPath(picker.folder)

                model: FolderListModel {
                    id: folderModel
                    folder: picker.folder
                    nameFilters: picker.nameFilters
                    showDirsFirst: true
                    showDotAndDotDot: false
                    showHidden: false
                    showOnlyReadable: true
                    showFiles: picker.mode !== "folder"
                    sortCaseSensitive: false
                }

                Keys.onReturnPressed: picker.takeRow(list.currentIndex)
                Keys.onEnterPressed: picker.takeRow(list.currentIndex)
                Keys.onBackPressed: picker.goUp()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Backspace) {
                        picker.goUp()
                        event.accepted = true
                    }
                }

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string fileName
                    required property bool fileIsDir

                    width: ListView.view.width
                    height: 44
                    focusPolicy: Qt.NoFocus
                    highlighted: ListView.isCurrentItem
                    Accessible.role: Accessible.ListItem
                    Accessible.name: fileName
                    onClicked: {
                        row.ListView.view.currentIndex = row.index
                        row.ListView.view.forceActiveFocus()
                    }
                    onDoubleClicked: picker.takeRow(row.index)

                    background: Rectangle {
                        radius: 8
                        color: row.highlighted ? (row.ListView.view.activeFocus ? Theme.focusFrame : Theme.surfaceContainerHigh)
                                               : "transparent"
                        opacity: row.highlighted && row.ListView.view.activeFocus ? 0.35 : 1
                    }
                    contentItem: Row {
                        spacing: 12
                        SvgIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.fileIsDir ? "folder" : "file"
                            size: 20
                            color: row.fileIsDir ? Theme.primary : Theme.onSurfaceVariant
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.width - 60
                            horizontalAlignment: Text.AlignLeft
                            text: row.fileName
                            elide: Text.ElideRight
                            font: Theme.bodyFont
                            color: Theme.onSurface
                        }
                    }
                }

                Text {
                    anchors.centerIn: parent
                    visible: folderModel.status === FolderListModel.Ready && folderModel.count === 0
                    text: L10n.tr.text("filesEmpty")
                    font: Theme.bodyFont
                    color: Theme.onSurfaceVariant
                }
            }
        }

        AppTextField {
            id: nameField
            objectName: "filePickerName"
            width: parent.width
            visible: picker.mode !== "folder"
            placeholderText: L10n.tr.text("filesName")
            horizontalAlignment: TextInput.AlignLeft
            Accessible.name: L10n.tr.text("filesName")
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            onTextEdited: picker.problem = ""
            onAccepted: picker.takeChoice()
        }

        Text {
            objectName: "filePickerProblem"
            width: parent.width
            visible: picker.problem.length > 0
            text: picker.problem
            wrapMode: Text.Wrap
            font: Theme.bodyFont
            color: Theme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        alignment: Qt.AlignRight
        padding: 12
        font.capitalization: Font.MixedCase
        background: null

        FlatButton {
            id: cancelButton
            objectName: "filePickerCancel"
            text: L10n.tr.text("filesCancel")
            onClicked: picker.close()
        }
        AccentButton {
            id: acceptButton
            objectName: "filePickerAccept"
            text: picker.mode === "save" ? L10n.tr.text("filesSave")
                                         : picker.mode === "folder" ? L10n.tr.text("filesChooseFolder") : L10n.tr.text("filesOpen")
            onClicked: picker.takeChoice()
            Keys.onReturnPressed: picker.takeChoice()
            Keys.onEnterPressed: picker.takeChoice()
        }
    }
}
