import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Solvane

// The add dialog (no source) and the edit dialog (a source id). The checks
// run only on Save; their messages show under the fields.
AppDialog {
    id: dialog

    required property var controller
    // The edited source, or -1 when adding.
    property var sourceId: -1
    property bool isFile: false
    property int hours: 24

    width: Math.min(parent ? parent.width - 32 : 420, 420)
    title: L10n.tr.text(sourceId === -1 ? "sourceDialogAdd" : "sourceDialogEdit")

    // `opener` gets the focus back when it closes, in place of the focused item.
    function openFor(id, opener) {
        const s = id === -1 ? null : controller.source(id)
        sourceId = s ? id : -1
        isFile = s ? s.isFile : false
        hours = s ? s.hours : 24
        linkField.text = s ? s.url : ""
        nameField.text = s ? s.name : ""
        linkError.text = ""
        nameError.text = ""
        intervals.model = controller.refreshChoices(hours)
        intervals.currentIndex = intervals.model.findIndex(c => c.value === hours)
        Dialogs.open(dialog, {}, opener)
        if (!isFile && sourceId === -1)
            linkField.forceActiveFocus()
        else
            nameField.forceActiveFocus()
    }

    function submit() {
        const check = controller.checkForm(isFile, linkField.text, nameField.text, hours)
        linkError.text = check.linkError
        nameError.text = check.nameError
        if (!check.ok) {
            // The first field in error takes the focus; readers hear its message.
            if (check.linkError.length > 0 && !isFile)
                linkField.forceActiveFocus()
            else if (check.nameError.length > 0)
                nameField.forceActiveFocus()
            return
        }
        if (sourceId === -1)
            controller.addLink(linkField.text, nameField.text, hours)
        else
            controller.edit(sourceId, linkField.text, nameField.text, hours)
        close()
    }

    contentItem: ColumnLayout {
        spacing: 4
        // Popups sit outside the mirrored window content.
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true

        Label {

            Layout.fillWidth: true

            horizontalAlignment: Text.AlignLeft
            visible: !dialog.isFile
            text: L10n.tr.text("sourceFieldLink")
            color: Theme.onSurfaceVariant
            font: Theme.labelSmallFont
        }
        TextField {
            id: linkField
            objectName: "linkField"
            visible: !dialog.isFile
            Layout.fillWidth: true
            placeholderText: L10n.tr.text("sourceFieldLinkHint")
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            // Addresses read left to right in every language.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            horizontalAlignment: TextInput.AlignLeft
            Accessible.name: L10n.tr.text("sourceFieldLink")
            Accessible.description: linkError.text
            onAccepted: dialog.submit()
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            id: linkError
            objectName: "linkError"
            visible: text.length > 0 && !dialog.isFile
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            color: Theme.error
            font: Theme.bodySmallFont
        }

        Label {

            Layout.fillWidth: true

            horizontalAlignment: Text.AlignLeft
            Layout.topMargin: 8
            text: L10n.tr.text("sourceFieldName")
            color: Theme.onSurfaceVariant
            font: Theme.labelSmallFont
        }
        TextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            placeholderText: L10n.tr.text("sourceFieldNameHint")
            Accessible.name: L10n.tr.text("sourceFieldName")
            Accessible.description: nameError.text
            onAccepted: dialog.submit()
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            id: nameError
            objectName: "nameError"
            visible: text.length > 0
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            color: Theme.error
            font: Theme.bodySmallFont
        }

        Label {

            Layout.fillWidth: true

            horizontalAlignment: Text.AlignLeft
            Layout.topMargin: 8
            text: L10n.tr.text("sourceFieldRefresh")
            color: Theme.onSurfaceVariant
            font: Theme.labelSmallFont
        }
        ComboBox {
            id: intervals
            objectName: "intervalBox"
            Layout.fillWidth: true
            textRole: "label"
            valueRole: "value"
            Accessible.name: L10n.tr.text("sourceFieldRefresh")
            onActivated: dialog.hours = currentValue
        }
    }

    footer: DialogButtonBox {
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        background: null
        padding: 16
        FlatButton {
            objectName: "cancelButton"
            text: L10n.tr.text("sourceCancel")
            onClicked: dialog.close()
        }
        AccentButton {
            objectName: "saveButton"
            text: L10n.tr.text("sourceSave")
            onClicked: dialog.submit()
        }
    }
}
