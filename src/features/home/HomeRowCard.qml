import QtQuick
import Solvane

// One channel of a home row: the logo in a 1.6 : 1 box, the name and the
// programme on air now.
TvFocusable {
    id: card

    property string name
    property string logo
    property string programme

    radius: 10
    accessibleName: name
    accessibleDescription: programme

    Item {
        anchors.fill: parent

        ChannelLogo {
            id: picture
            width: parent.width
            height: width / 1.6
            name: card.name
            logo: card.logo
            radius: 10
            fontSize: 26
        }

        Column {
            anchors.top: picture.bottom
            anchors.topMargin: 6
            width: parent.width
            spacing: 2

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: card.name
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 13
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: card.programme
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 11
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
