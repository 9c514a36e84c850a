pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Solvane

// The channel choice: a search field and the channels that match it.
AppDialog {
    id: picker
    objectName: "multiviewPicker"

    property var controller
    property int position: 0

    signal chosen(var channel)

    title: L10n.tr.text("multiviewChooseChannel")
    width: Math.min(parent ? parent.width - 48 : 468, 468)
    onOpened: search.forceActiveFocus()

    Column {
        width: 420
        height: 480
        spacing: 8
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true

        AppTextField {
            id: search
            objectName: "multiviewSearch"
            width: parent.width
            placeholderText: L10n.tr.text("multiviewSearchChannels")
            // Room for the icon at the start edge; padding does not mirror.
            leftPadding: L10n.rtl ? 12 : 40
            rightPadding: L10n.rtl ? 40 : 12
            text: picker.controller ? picker.controller.search : ""
            onTextEdited: picker.controller.search = text
            Accessible.role: Accessible.EditableText
            Accessible.name: L10n.tr.text("multiviewSearchChannels")
            KeyNavigation.down: list
            SvgIcon {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                color: Theme.onSurface
                size: 20
            }
        }

        ListView {
            id: list
            objectName: "multiviewPickerList"
            width: parent.width
            height: parent.height - search.height - parent.spacing
            clip: true
            keyNavigationEnabled: true
            model: picker.controller ? picker.controller.pickerChannels : []
            Accessible.role: Accessible.List
            Accessible.name: L10n.tr.text("multiviewChooseChannel")
            KeyNavigation.up: search
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 48
                highlighted: ListView.isCurrentItem && list.activeFocus
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.name
                Accessible.onPressAction: row.choose()
                Keys.onReturnPressed: row.choose()
                Keys.onEnterPressed: row.choose()
                onClicked: row.choose()
                // The keyboard's row wears the focus frame; the pointer's
                // hover only tints.
                Rectangle {
                    objectName: "focusRing"
                    parent: row
                    anchors.fill: parent
                    anchors.margins: 1
                    z: 1
                    radius: 4
                    visible: row.highlighted
                    color: "transparent"
                    border.width: 3
                    border.color: Theme.focusFrame
                }
                function choose() {
                    const channel = row.modelData
                    picker.close()
                    picker.chosen(channel)
                }
                contentItem: Row {
                    spacing: 12
                    ChannelLogo {
                        width: 44
                        height: 32
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.name
                        logo: row.modelData.logo
                        radius: 4
                        fontSize: 12
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.name
                        color: Theme.onSurface
                        font: Theme.bodyFont
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        // Popups sit outside the mirrored window content.
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true
        alignment: Qt.AlignRight
        padding: 12
        font.capitalization: Font.MixedCase
        background: null
        FlatButton {
            objectName: "multiviewPickerCancel"
            text: L10n.tr.text("multiviewCancel")
            onClicked: picker.close()
            Accessible.name: text
        }
    }
}
