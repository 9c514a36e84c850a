import QtQuick
import Solvane

// One tile of the channel grid: logo with quality badge, lock and slowness
// marks, then the name and the current programme.
TvFocusable {
    id: card

    property string name
    property string logo
    property string badge
    property string programme
    property bool marked: false
    property bool slow: false

    radius: 12
    accessibleName: name
    accessibleDescription: programme

    Item {
        anchors.fill: parent

        Item {
            id: picture
            width: parent.width
            height: width / 1.25

            ChannelLogo {
                anchors.fill: parent
                name: card.name
                logo: card.logo
                radius: 10
                fontSize: 26
            }

            Rectangle {
                visible: card.badge.length > 0
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
                width: badgeText.implicitWidth + 8
                height: badgeText.implicitHeight + 2
                radius: 3
                color: Qt.rgba(0, 0, 0, 0.65)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.badge
                    textFormat: Text.PlainText
                    LayoutMirroring.enabled: false
                    color: "white"
                    font.pixelSize: 10
                    font.bold: true
                }
            }

            ChannelIcon {
                visible: card.marked
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.margins: 6
                icon: "lock"
                size: 16
                color: "white"
            }

            ChannelIcon {
                visible: card.slow
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.margins: 6
                icon: "hourglass"
                size: 16
                color: "#E0B341"
            }
        }

        Column {
            anchors.top: picture.bottom
            anchors.topMargin: 6
            width: parent.width

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.name
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 13
                lineHeight: 1.25
                wrapMode: Text.Wrap
                maximumLineCount: card.programme.length > 0 ? 1 : 2
                elide: Text.ElideRight
            }

            Text {
                visible: card.programme.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.programme
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 11
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
