import QtQuick
import Solvane

// Shown when the quality filter hid every channel (placeholder until stream
// health is built).
Item {
    Text {
        anchors.centerIn: parent
        text: "\u2205"
        font.pixelSize: 48
        color: Theme.onSurfaceVariant
    }
}
