import QtQuick
import Solvane

// Shown when the quality filter hid every channel: says why the list is
// empty and where the filter is switched off.
Item {
    CenteredMessage {
        objectName: "qualityEmptyMessage"
        anchors.centerIn: parent
        icon: "searchOff"
        title: L10n.tr.text("channelsQualityEmptyTitle")
        subtitle: L10n.tr.text("channelsQualityEmptyHint")
    }
}
