import QtQuick
import Solvane

// A plain page with only a top bar: stands for a screen that is not built yet.
Rectangle {
    property alias title: topBar.title
    color: Theme.pageBackground

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
    }
}
