import QtQuick
import Solvane

// A plain page with only a top bar: stands for a screen that is not built
// yet. A pushed page shows the bar's back button.
Rectangle {
    property alias title: topBar.title
    property alias back: topBar.back
    color: Theme.pageBackground

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
    }
}
