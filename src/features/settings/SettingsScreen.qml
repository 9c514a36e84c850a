pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Solvane

// The settings tab: one scrolling page of titled sections. Every control
// shows its setting's current value and changes it through the controller;
// the page keeps no copy of a setting.
Rectangle {
    id: page

    readonly property alias controller: ctl
    readonly property alias flickable: flick
    // The arrows from the rail start at the first row in sight.
    readonly property bool spatialScope: true

    color: Theme.pageBackground

    SettingsController {
        id: ctl
        onSnack: text => snackBar.show(text)
        onFullScreenRequested: on => {
            const w = page.Window.window
            if (!w)
                return
            if (on)
                w.showFullScreen()
            else
                w.showNormal()
        }
        onLogReady: file => {
            logDialog.openWith(file)
        }
    }

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.tr.text("settingsTitle")
    }

    Flickable {
        id: flick
        objectName: "settingsFlickable"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(16, (flick.width - width) / 2)
            y: 8
            width: Math.min(flick.width - 32, 720)
            spacing: 8

            // Language
            SettingsSectionTitle { text: L10n.tr.text("settingsLanguage") }
            SettingsCard {
                Repeater {
                    model: [
                        { code: "", label: L10n.tr.text("settingsDeviceLanguage") },
                        { code: "ar", label: "العربية" },
                        { code: "en", label: "English" },
                        { code: "he", label: "עברית" },
                        { code: "ru", label: "Русский" }
                    ]
                    SettingsTile {
                        id: languageRow
                        required property var modelData
                        objectName: "language_" + (modelData.code.length ? modelData.code : "device")
                        dense: true
                        title: modelData.label
                        accessibleRole: Accessible.RadioButton
                        accessibleChecked: ctl.language === modelData.code
                        tapAction: () => ctl.setLanguage(languageRow.modelData.code)

                        RadioButton {
                            checked: ctl.language === languageRow.modelData.code
                            focusPolicy: Qt.NoFocus
                            Material.accent: Theme.primary
                            Accessible.ignored: true
                        }
                    }
                }
            }

            // Player
            SettingsSectionTitle { text: L10n.tr.text("settingsPlayer") }
            Repeater {
                model: ctl.sections.player // qmllint disable type
                SettingsCard {
                    id: playerCard
                    required property string modelData
                    SettingsRow {
                        modelData: playerCard.modelData
                        controller: ctl
                    }
                }
            }

            // Channel check
            SettingsSectionTitle { text: L10n.tr.text("settingsChannelCheck") }
            SettingsCard {
                Repeater {
                    model: ctl.sections.channelCheck // qmllint disable type
                    SettingsRow { controller: ctl }
                }
            }

            // TV guide
            SettingsSectionTitle { text: L10n.tr.text("settingsTvGuide") }
            GuideSettingsCard {
                objectName: "guideCard"
                controller: ctl
            }

            Item { width: 1; height: 8 }
            SettingsCard {
                Repeater {
                    model: ctl.sections.tvMode // qmllint disable type
                    SettingsRow { controller: ctl }
                }
            }

            // Content filter
            SettingsSectionTitle { text: L10n.tr.text("settingsContentFilter") }
            Repeater {
                model: ctl.sections.contentFilter // qmllint disable type
                SettingsCard {
                    id: filterCard
                    required property string modelData
                    SettingsRow {
                        modelData: filterCard.modelData
                        controller: ctl
                    }
                }
            }
            SettingsCard {
                SettingsTile {
                    id: adultTile
                    objectName: "adultSectionTile"
                    icon: ctl.adultOpen ? "lock_open" : "lock"
                    title: L10n.tr.text("settingsAdultSection")
                    subtitle: L10n.tr.text("settingsAdultSectionNote")
                    tapAction: () => SharedPages.open(SharedPages.AdultSection, adultTile)

                    SvgIcon {
                        name: L10n.rtl ? "arrow_back" : "arrow_forward"
                        color: Theme.onSurfaceVariant
                    }
                }
            }
            SettingsCard {
                SettingsTile {
                    objectName: "clearHistoryTile"
                    icon: "delete"
                    title: L10n.tr.text("settingsClearHistory")
                    tapAction: () => ctl.clearHistory()
                }
            }

            // Parental lock
            SettingsSectionTitle { text: L10n.tr.text("settingsParentalLock") }
            ParentalCard {
                objectName: "parentalCard"
                controller: ctl
            }

            // Backup & restore
            SettingsSectionTitle { text: L10n.tr.text("settingsBackup") }
            BackupCard {
                objectName: "backupCard"
                controller: ctl
            }

            // About
            SettingsSectionTitle { text: L10n.tr.text("settingsAbout") }
            SettingsCard {
                SettingsTile {
                    id: logTile
                    objectName: "sendLogTile"
                    icon: "file"
                    title: L10n.tr.text("settingsSendLog")
                    subtitle: L10n.tr.text("settingsSendLogNote")
                    tapAction: () => ctl.prepareLog()
                }
            }
            SettingsCard {
                SettingsNote {
                    objectName: "aboutNote"
                    icon: "info"
                    iconColor: Theme.primary
                    title: L10n.tr.text("settingsAboutText")
                    subtitle: L10n.tr.format("settingsVersion", { version: ctl.version })
                }
            }
        }
    }

    FilePicker {
        id: logDialog
        objectName: "saveLogDialog"
        mode: "save"
        onChosen: file => ctl.saveLog(file)
    }

    SnackBar {
        id: snackBar
        objectName: "settingsSnack"
        duration: 4000
    }
}
