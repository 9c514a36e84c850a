import QtQuick
import Solvane

// A card of the settings page holding rows one below the other.
AppCard {
    default property alias rows: column.data

    width: parent ? parent.width : 0
    height: column.implicitHeight

    Column {
        id: column
        width: parent.width
    }
}
