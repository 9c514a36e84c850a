import QtQuick
import QtQuick.Layouts
import Solvane

// The top bar of a screen: an optional back button and the title at the
// start side, no elevation; optional actions at the end side.
Rectangle {
    id: bar

    property string title
    // Shows a back button that leaves the page (pushed pages).
    property bool back: false
    default property alias actions: actionRow.data
    readonly property Item backButton: backButton

    implicitHeight: 64
    color: Theme.topBarBackground

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.back ? 8 : 16
        anchors.rightMargin: 8
        spacing: 8

        IconButton {
            id: backButton
            objectName: "backButton"
            visible: bar.back
            icon: L10n.rtl ? "arrow_forward" : "arrow_back"
            toolTip: L10n.tr.text("navBack")
            onClicked: PageStack.pop()
        }

        Text {
            objectName: "topBarTitle"
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
            // Explicit, so that a Latin title follows the layout direction
            // instead of its own.
            horizontalAlignment: Text.AlignLeft
            text: bar.title
            font: Theme.titleFont
            color: Theme.topBarTitle
            elide: Text.ElideRight
        }

        Row {
            id: actionRow
            spacing: 4
            // The actions are stops of the arrow keys like the tiles below.
            Component.onCompleted: {
                for (let i = 0; i < children.length; ++i)
                    SpatialNavigation.add(children[i])
            }
        }
    }
}
