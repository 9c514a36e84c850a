import QtQuick
import QtQuick.Controls
import Solvane

// A text field of the theme: filled, no visible border line, round corners.
TextField {
    id: field

    color: Theme.onSurface
    placeholderTextColor: Theme.onSurfaceVariant
    font: Theme.bodyFont
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14
    verticalAlignment: TextInput.AlignVCenter
    // Dimmed like every disabled control of the theme.
    opacity: enabled ? 1 : 0.38

    // A stop of the arrow keys; left and right stay with the cursor.
    Component.onCompleted: SpatialNavigation.add(field)
    Component.onDestruction: SpatialNavigation.remove(field)

    background: Rectangle {
        implicitHeight: 48
        radius: Theme.textFieldRadius
        color: Theme.textFieldFill
    }
}
