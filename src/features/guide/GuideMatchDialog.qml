pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The manual guide match of a channel: a stored guide channel, "Auto" (the
// automatic match) or "No guide". Every pick is written and closes the
// dialog; "Cancel" closes it without a write.
AppDialog {
    id: dialog
    objectName: "guideMatchDialog"

    // A channel as the channel screens hand it over (key, name, ...).
    property var channel: null

    title: L10n.tr.text("guideMatchTitle")
    width: Math.min(parent ? parent.width - 48 : 468, 468)

    GuideMatchController {
        id: match
        channelKey: dialog.channel ? dialog.channel.key : ""
        onPicked: dialog.close()
    }

    footer: Item {
        implicitHeight: 56
        FlatButton {
            id: cancel
            objectName: "guideMatchCancel"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr.text("guideMatchCancel")
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.primary
            Accessible.name: text
            onClicked: dialog.reject()
            Component.onCompleted: SpatialNavigation.add(cancel)
            Component.onDestruction: SpatialNavigation.remove(cancel)
        }
    }

    onOpened: search.forceActiveFocus()

    Column {
        width: parent ? parent.width : 420
        height: 460
        spacing: 0

        Text {
            width: parent.width
            text: L10n.tr.text("guideMatchNote")
            color: "#A0A0AE"
            font: Theme.bodyFont
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 12 }
        AppTextField {
            id: search
            objectName: "guideMatchSearch"
            width: parent.width
            topPadding: 10
            bottomPadding: 10
            leftPadding: L10n.rtl ? 16 : 44
            rightPadding: L10n.rtl ? 44 : 16
            placeholderText: L10n.tr.text("guideMatchSearch")
            Accessible.name: placeholderText
            onTextChanged: match.search = text
            SvgIcon {
                x: L10n.rtl ? parent.width - width - 12 : 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: Theme.onSurfaceVariant
            }
        }
        Item { width: 1; height: 8 }
        GuideMatchItem {
            objectName: "guideMatchAuto"
            width: parent.width
            icon: "sparkle"
            title: L10n.tr.text("guideMatchAuto")
            onChosen: match.pick(null)
        }
        GuideMatchItem {
            objectName: "guideMatchNone"
            width: parent.width
            icon: "block"
            title: L10n.tr.text("guideMatchNone")
            onChosen: match.pick("")
        }
        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
        ListView {
            id: list
            objectName: "guideMatchList"
            width: parent.width
            height: 460 - y
            clip: true
            model: match.model
            boundsBehavior: Flickable.StopAtBounds
            delegate: GuideMatchItem {
                required property string guideId
                required property string name
                required property bool selected
                width: list.width
                title: name
                subtitle: guideId
                chosenState: selected
                onChosen: match.pick(guideId)
            }
        }
    }
}
