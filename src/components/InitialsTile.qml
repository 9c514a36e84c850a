import QtQuick
import Solvane

// A channel's initials on a gradient of the colour derived from its name.
Rectangle {
    id: tile
    property string name
    property real fontSize: 26

    gradient: Gradient {
        GradientStop { position: 0; color: ChannelTiles.color(tile.name) }
        GradientStop { position: 1; color: ChannelTiles.darkColor(tile.name) }
    }

    Text {
        anchors.centerIn: parent
        text: ChannelTiles.initials(tile.name)
        color: "white"
        font.pixelSize: tile.fontSize
        font.weight: 700
    }
}
