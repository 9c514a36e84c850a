pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Solvane

// The context menu of one channel: favourite, multi-view, cast, lock and
// guide match.
BottomSheet {
    id: sheet
    objectName: "channelActionsSheet"

    property int row: -1
    property var screen
    property var snackBar
    // A channel as the home rows give it, in place of `screen` and `row`.
    property var channelValue: null

    accessibleName: actions.name
    ChannelActionsController { id: actions }
    Component.onCompleted: {
        if (sheet.channelValue)
            actions.setChannelValue(sheet.channelValue)
        else
            actions.setChannel(sheet.screen, sheet.row)
    }

    // The tab that opened the sheet: it outlives the sheet and owns the
    // dialogs the actions open.
    property var tab
    // Where the focus goes back after a dialog an entry led to.
    property Item opener

    Column {
        width: parent.width

        Row {
            width: parent.width
            spacing: 16
            leftPadding: 24
            rightPadding: 24
            height: 56
            ChannelLogo {
                width: 52
                height: 40
                anchors.verticalCenter: parent.verticalCenter
                name: actions.name
                logo: actions.logo
                radius: 8
                fontSize: 16
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: actions.name
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }

        Repeater {
            model: {
                return [
                    { icon: actions.favorite ? "heart" : "heartOutline",
                      text: L10n.tr.text(actions.favorite ? "actionRemoveFavorite" : "actionAddFavorite"), id: "favorite" },
                    { icon: "grid", text: L10n.tr.text("actionMultiview"), id: "multiview" },
                    { icon: "cast", text: L10n.tr.text("actionCast"), id: "cast" },
                    { icon: actions.locked ? "lockOpen" : "lockOutline",
                      text: L10n.tr.text(actions.locked ? "actionUnlockChannel" : "actionLockChannel"), id: "lock" },
                    { icon: "calendar", text: L10n.tr.text("actionMatchGuide"), id: "guide" }
                ]
            }

            TvFocusable {
                id: item
                required property var modelData
                objectName: "action_" + modelData.id
                width: sheet.width
                height: 52
                radius: 0
                accessibleName: item.modelData.text
                accessibleRole: Accessible.MenuItem
                tapAction: () => sheet.run(item.modelData.id)

                Row {
                    anchors.fill: parent
                    leftPadding: 24
                    rightPadding: 24
                    spacing: 24
                    ChannelIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: item.modelData.icon
                        color: Theme.onSurface
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.modelData.text
                        color: Theme.onSurface
                        font: Theme.bodyFont
                    }
                }
            }
        }
    }

    function run(id) {
        const channel = actions.channel
        switch (id) {
        case "favorite":
            actions.toggleFavorite()
            sheet.close()
            break
        case "multiview":
            sheet.close()
            SharedPages.open(SharedPages.Multiview, null, { channel: channel })
            break
        case "cast":
            sheet.close()
            SharedPages.open(SharedPages.CastSheet, sheet.tab, { channel: channel, opener: sheet.opener })
            break
        case "lock": {
            const snack = sheet.snackBar
            sheet.close()
            const message = actions.lockAction(sheet.tab)
            if (message.length > 0 && snack)
                snack.show(message)
            break
        }
        case "guide":
            sheet.close()
            SharedPages.open(SharedPages.GuideMatch, sheet.tab, { channel: channel, opener: sheet.opener })
            break
        }
    }
}
