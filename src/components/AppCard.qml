import QtQuick
import Solvane

// A card of the theme: flat, no margin, corners of 12.
Rectangle {
    color: Theme.cardColor
    radius: Theme.cardRadius
}
