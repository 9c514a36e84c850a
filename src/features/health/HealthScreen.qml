pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Solvane

// The channel check page: the scan card (idle or running), the way to the
// hidden channels, the replacement-link search and the health of each source.
Rectangle {
    id: screen
    objectName: "healthScreen"

    readonly property alias controller: controller

    color: Theme.pageBackground
    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true
    focus: true
    Keys.onEscapePressed: PageStack.pop()
    Keys.onBackPressed: PageStack.pop()

    HealthScreenController { id: controller }
    Component { id: hiddenPage; HiddenChannelsScreen {} }

    function openHidden() { PageStack.push(hiddenPage) }

    // Once shown, the remote starts on the scan card's button.
    StackView.onActivated: scanCardButton().focusItem.forceActiveFocus()

    function scanCardButton() { return controller.scanning ? stopButton : scanButton }

    // A button that disappears or greys out with the focus (the scan card
    // switching panels, the replacement search starting) hands it to the
    // scan card's current button, so the arrows keep working.
    readonly property int workState: (controller.scanning ? 1 : 0) + 2 * controller.replacementPhase
    onWorkStateChanged: refocus.restart()
    Timer {
        id: refocus
        interval: 0
        onTriggered: {
            if (!screen.StackView.visible)
                return
            const focused = screen.Window.activeFocusItem
            let inside = focused !== screen && focused !== null && focused.visible && focused.enabled
            let item = focused
            while (inside && item && item !== screen)
                item = item.parent
            if (!inside || !item)
                screen.scanCardButton().focusItem.forceActiveFocus()
        }
    }

    TopBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        back: true
        title: L10n.tr.text("healthTitle")
    }

    Flickable {
        id: list
        objectName: "healthList"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: Math.min(list.width - 32, 720)
            x: (list.width - width) / 2
            y: 16
            spacing: 16

            // 1. Scan card.
            AppCard {
                objectName: "scanCard"
                Layout.fillWidth: true
                Layout.preferredHeight: (controller.scanning ? running.implicitHeight : idle.implicitHeight) + 32

                ColumnLayout {
                    id: idle
                    objectName: "idlePanel"
                    visible: !controller.scanning
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 12

                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.text("healthIdleDescription")
                        wrapMode: Text.Wrap
                        font: Theme.bodyFont
                        color: Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignLeft
                    }
                    HealthButton {
                        id: scanButton
                        objectName: "scanAllButton"
                        kind: "filled"
                        icon: "radar"
                        text: L10n.tr.text("healthScanNow")
                        onClicked: controller.scanAll()
                    }
                    Text {
                        objectName: "lastCheck"
                        Layout.fillWidth: true
                        text: controller.lastCheckText
                        wrapMode: Text.Wrap
                        font: Theme.bodySmallFont
                        color: Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignLeft
                    }
                    Repeater {
                        model: controller.hasSummary ? [
                            { key: "healthLinksChecked", tint: Theme.onSurface },
                            { key: "healthWorking", tint: Theme.primary },
                            { key: "healthNotWorking", tint: Theme.error },
                            { key: "healthStoppedWorking", tint: Theme.error },
                            { key: "healthCameBack", tint: Theme.primary }
                        ] : []
                        delegate: RowLayout {
                            id: reportRow
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 12
                            Text {
                                Layout.fillWidth: true
                                text: L10n.tr.text(reportRow.modelData.key)
                                wrapMode: Text.Wrap
                                font: Theme.bodyFont
                                color: Theme.onSurface
                                horizontalAlignment: Text.AlignLeft
                            }
                            Text {
                                objectName: "reportCount"
                                text: String(controller.summaryCounts[reportRow.index] ?? 0)
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                font.bold: true
                                color: reportRow.modelData.tint
                            }
                        }
                    }
                }

                ColumnLayout {
                    id: running
                    objectName: "runningPanel"
                    visible: controller.scanning
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 12

                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.text("healthChecking")
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                    }
                    HealthProgressBar {
                        objectName: "scanProgress"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 6
                        fraction: controller.scanFraction
                    }
                    Text {
                        objectName: "scanCount"
                        Layout.fillWidth: true
                        text: L10n.tr.format("healthScanCount", { checked: controller.scanChecked, total: controller.scanTotal })
                        font: Theme.bodyFont
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.format("healthScanSplit", { working: controller.scanWorking, broken: controller.scanBroken })
                        wrapMode: Text.Wrap
                        font: Theme.bodySmallFont
                        color: Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignLeft
                    }
                    HealthButton {
                        id: stopButton
                        objectName: "stopButton"
                        kind: "outlined"
                        icon: "stop"
                        text: L10n.tr.text("healthStop")
                        onClicked: controller.stop()
                    }
                }
            }

            // 2. Hidden channels tile.
            TvFocusable {
                id: hiddenTile
                objectName: "hiddenTile"
                Layout.fillWidth: true
                implicitHeight: hiddenRow.implicitHeight + 32
                radius: Theme.cardRadius
                accessibleName: L10n.tr.format("healthHiddenTitle", { count: controller.hiddenCount })
                accessibleDescription: L10n.tr.text("healthHiddenExplanation")
                tapAction: () => screen.openHidden()

                AppCard {
                    anchors.fill: parent
                    RowLayout {
                        id: hiddenRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        spacing: 16
                        SvgIcon { name: "eye_off"; color: Theme.onSurfaceVariant }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                objectName: "hiddenTitle"
                                Layout.fillWidth: true
                                text: hiddenTile.accessibleName
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: Theme.onSurface
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Text {
                                Layout.fillWidth: true
                                text: hiddenTile.accessibleDescription
                                wrapMode: Text.Wrap
                                font: Theme.bodySmallFont
                                color: Theme.onSurfaceVariant
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        SvgIcon { name: L10n.rtl ? "chevron_left" : "chevron_right"; color: Theme.onSurfaceVariant }
                    }
                }
            }

            // 3. Replacement card.
            AppCard {
                objectName: "replacementCard"
                Layout.fillWidth: true
                Layout.preferredHeight: replacement.implicitHeight + 32

                ColumnLayout {
                    id: replacement
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 12

                    RowLayout {
                        spacing: 12
                        SvgIcon { name: "swap"; color: Theme.primary }
                        Text {
                            Layout.fillWidth: true
                            text: L10n.tr.text("healthReplacementTitle")
                            font.family: Theme.fontFamily
                            font.pixelSize: 16
                            font.bold: true
                            color: Theme.onSurface
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.text("healthReplacementDescription")
                        wrapMode: Text.Wrap
                        font: Theme.bodyFont
                        color: Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignLeft
                    }
                    HealthButton {
                        objectName: "findReplacementsButton"
                        visible: controller.replacementPhase === 0
                        enabled: !controller.scanning
                        spatial: enabled
                        kind: "tonal"
                        icon: "globe_search"
                        text: L10n.tr.text("healthFindReplacements")
                        onClicked: controller.findReplacements()
                    }
                    Text {
                        objectName: "replacementPhase"
                        visible: controller.replacementPhase !== 0
                        Layout.fillWidth: true
                        text: L10n.tr.text(controller.replacementPhase === 1 ? "healthSearchingReplacements" : "healthCheckingFound")
                        wrapMode: Text.Wrap
                        font: Theme.bodyFont
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                    }
                    HealthProgressBar {
                        visible: controller.replacementPhase !== 0
                        Layout.fillWidth: true
                        Layout.preferredHeight: 6
                        indeterminate: true
                    }
                    Text {
                        objectName: "replacementLast"
                        visible: controller.hasReplacementSummary
                        Layout.fillWidth: true
                        text: L10n.tr.format("healthReplacementLast", { found: controller.replacementFound, revived: controller.replacementRevived })
                        wrapMode: Text.Wrap
                        font: Theme.bodyFont
                        color: Theme.onSurface
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.tr.text("healthBlockedNote")
                        wrapMode: Text.Wrap
                        font: Theme.bodySmallFont
                        color: Theme.onSurfaceVariant
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }

            // 4. Per-source health.
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.tr.text("healthBySource")
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.bold: true
                color: Theme.primary
                horizontalAlignment: Text.AlignLeft
            }
            AppCard {
                objectName: "sourcesCard"
                visible: controller.sources.count > 0
                Layout.fillWidth: true
                Layout.preferredHeight: sourceColumn.implicitHeight + 16

                Column {
                    id: sourceColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 8
                    Repeater {
                        model: controller.sources
                        // No action; focusable so the arrows scroll the list to them.
                        delegate: TvFocusable {
                            id: sourceTile
                            required property string title
                            required property string subtitle
                            required property real fraction
                            objectName: "sourceTile"
                            width: sourceColumn.width
                            implicitHeight: tileColumn.implicitHeight + 20
                            accessibleRole: Accessible.StaticText
                            accessibleName: title
                            accessibleDescription: subtitle
                            ColumnLayout {
                                id: tileColumn
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                spacing: 4
                                Text {
                                    Layout.fillWidth: true
                                    text: sourceTile.title
                                    font: Theme.bodyFont
                                    color: Theme.onSurface
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                }
                                Text {
                                    objectName: "sourceSubtitle"
                                    Layout.fillWidth: true
                                    text: sourceTile.subtitle
                                    font: Theme.bodySmallFont
                                    color: Theme.onSurfaceVariant
                                    horizontalAlignment: Text.AlignLeft
                                }
                                HealthProgressBar {
                                    objectName: "sourceBar"
                                    visible: sourceTile.fraction >= 0
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 4
                                    fraction: Math.max(0, sourceTile.fraction)
                                    color: Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.35)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
