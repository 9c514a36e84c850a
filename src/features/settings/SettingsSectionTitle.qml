import QtQuick
import Solvane

// The heading above a group of cards: small, semi-bold, in the accent colour.
Text {
    leftPadding: 4
    topPadding: 20
    bottomPadding: 8
    width: parent ? parent.width : implicitWidth
    horizontalAlignment: Text.AlignLeft
    font.family: Theme.fontFamily
    font.pixelSize: 13
    font.weight: Font.DemiBold
    color: Theme.primary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
