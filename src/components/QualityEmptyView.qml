import QtQuick
import Solvane

// Shown where the quality filter left no channel: the running check, the
// channels still waiting for one (with a button to start it), or the hint
// where the filter is relaxed.
Item {
    id: view

    readonly property alias controller: controller

    QualityEmptyController { id: controller }

    Column {
        objectName: "qualityEmptyMessage"
        anchors.centerIn: parent
        width: Math.min(420, view.width - 48)
        spacing: 12

        SvgIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 56
            name: controller.state === 2 ? "filter_off" : "radar"
            color: controller.state === 0 ? Theme.primary : Theme.onSurfaceVariant
        }
        Text {
            objectName: "qualityEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: controller.state === 0 ? L10n.tr.text("healthChecking")
                : controller.state === 1 ? L10n.tr.format("qualityWaiting", { count: controller.unchecked })
                : L10n.tr.text("qualityNothingPassed")
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: controller.state === 0 ? L10n.tr.text("qualityScanning")
                : controller.state === 1 ? L10n.tr.text("qualityWaitingNote")
                : L10n.tr.text("qualityHint")
            color: Theme.onSurfaceVariant
            font: Theme.bodyFont
        }
        HealthProgressBar {
            objectName: "qualityProgress"
            visible: controller.state === 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            height: 6
            fraction: controller.scanFraction
        }
        Text {
            visible: controller.state === 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr.format("healthScanCount", { checked: controller.scanChecked, total: controller.scanTotal })
            color: Theme.onSurface
            font: Theme.bodyFont
        }
        HealthButton {
            objectName: "qualityScanButton"
            visible: controller.state === 1
            spatial: visible
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "filled"
            icon: "radar"
            text: L10n.tr.text("healthScanNow")
            onClicked: controller.scanDue()
            // A remote lands on it as soon as it is offered.
            onVisibleChanged: if (visible) focusItem.forceActiveFocus()
            Component.onCompleted: if (visible) focusItem.forceActiveFocus()
        }
    }
}
