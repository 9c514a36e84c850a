import QtQuick
import Solvane

// A channel's logo from an http(s) address in a dark padded box, through the
// logo image cache; else, and when the image fails, its initials tile.
Item {
    id: logoTile
    property string name
    property string logo
    property real radius: 10
    property real fontSize: 26

    readonly property bool remote: logo.startsWith("http")
    readonly property bool failed: image.status === Image.Error

    Rectangle {
        anchors.fill: parent
        visible: logoTile.remote
        radius: logoTile.radius
        color: "#1C1C25"

        Image {
            id: image
            anchors.fill: parent
            anchors.margins: 10
            visible: !logoTile.failed
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            sourceSize.height: 128
            source: logoTile.remote ? "image://logo/" + encodeURIComponent(logoTile.logo) : ""
        }

        InitialsTile {
            anchors.fill: parent
            anchors.margins: 10
            visible: logoTile.failed
            radius: Math.max(0, logoTile.radius - 6)
            name: logoTile.name
            fontSize: logoTile.fontSize
        }
    }

    InitialsTile {
        anchors.fill: parent
        visible: !logoTile.remote
        radius: logoTile.radius
        name: logoTile.name
        fontSize: logoTile.fontSize
    }
}
