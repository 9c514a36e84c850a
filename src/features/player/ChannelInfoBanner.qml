import QtQuick
import Solvane

// The card at the bottom after a channel switch: number, logo, name, the
// current programme with its time and progress, and the next one. Pointer
// input passes through it.
Rectangle {
    id: banner

    required property playingChannel channel
    readonly property color accent: "#1FC7A8"

    objectName: "channelBanner"
    radius: 16
    color: Qt.rgba(0.05, 0.05, 0.08, 0.88)
    width: Math.min(760, parent ? parent.width - 32 : 760)
    implicitHeight: Math.max(76, details.implicitHeight + 24)
    Accessible.role: Accessible.StaticText
    Accessible.name: channel.number + " " + channel.name

    Text {
        id: numberText
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: banner.channel.number
        color: banner.accent
        font.pixelSize: 30
        font.weight: Font.ExtraBold
    }
    ChannelLogo {
        id: logo
        anchors.left: numberText.right
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 80
        height: 52
        radius: 8
        fontSize: 18
        name: banner.channel.name
        logo: banner.channel.logo
    }
    Column {
        id: details
        anchors.left: logo.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            width: parent.width
            text: banner.channel.name
            color: "white"
            font.pixelSize: 18
            font.bold: true
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Row {
            width: parent.width
            spacing: 8
            visible: banner.channel.nowTitle.length > 0
            Text {
                id: range
                text: banner.channel.nowRange
                color: "#A0A0AE"
                font.pixelSize: 13
                LayoutMirroring.enabled: false
            }
            Text {
                width: parent.width - range.width - 8
                text: banner.channel.nowTitle
                color: "white"
                font.pixelSize: 13
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        ProgressLine {
            width: parent.width
            visible: banner.channel.nowTitle.length > 0
            value: Math.max(0, banner.channel.nowProgress)
        }
        Text {
            width: parent.width
            visible: banner.channel.nextTitle.length > 0
            text: L10n.tr.text("playerBannerNext") + ": " + banner.channel.nextStart + " " + L10n.tr.embedded(banner.channel.nextTitle)
            color: "#A0A0AE"
            font.pixelSize: 13
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}
