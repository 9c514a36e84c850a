import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// The guide's state with its update button, and the user's own guide
// addresses with their add dialog.
SettingsCard {
    id: card

    required property SettingsController controller

    SettingsTile {
        objectName: "guideStatusTile"
        icon: "calendar"
        title: card.controller.guideStatus
        subtitle: card.controller.guideFailureNote
        subtitleColor: Theme.error
        enabled: !card.controller.guideRefreshing
        accessibleName: card.controller.guideRefreshing ? card.controller.guideStatus
                                                        : L10n.tr.text("settingsUpdateGuide")
        accessibleDescription: card.controller.guideStatus
        tapAction: () => card.controller.refreshGuide()

        BusyIndicator {
            visible: card.controller.guideRefreshing
            running: visible
            width: 28
            height: 28
            Material.accent: Theme.primary
        }
        Text {
            visible: !card.controller.guideRefreshing
            text: L10n.tr.text("settingsUpdateGuide")
            font: Theme.labelFont
            color: Theme.primary
        }
    }

    SettingsDivider {}

    SettingsNote {
        objectName: "moreGuideLinksTile"
        icon: "link"
        title: L10n.tr.text("settingsMoreGuideLinks")
        subtitle: L10n.tr.text("settingsMoreGuideLinksNote")
    }

    Repeater {
        model: card.controller.manualGuideUrls
        SettingsTile {
            id: urlTile
            required property string modelData
            dense: true
            leftToRight: true
            title: modelData
            accessibleName: L10n.tr.text("settingsDelete") + " " + modelData
            tapAction: () => card.controller.removeGuideUrl(urlTile.modelData)

            SvgIcon {
                name: "delete"
                color: Theme.onSurfaceVariant
                ToolTip.visible: hover.hovered
                ToolTip.text: L10n.tr.text("settingsDelete")
                HoverHandler { id: hover }
            }
        }
    }

    SettingsTile {
        objectName: "addGuideLinkTile"
        icon: "add"
        iconColor: Theme.primary
        title: L10n.tr.text("settingsAddGuideLink")
        tapAction: () => Dialogs.open(addDialog)
    }

    AddGuideUrlDialog {
        id: addDialog
        controller: card.controller
    }
}
