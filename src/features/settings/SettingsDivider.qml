import QtQuick
import Solvane

// The thin line between the rows of one card.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: Theme.outlineVariant
    Accessible.ignored: true
}
