import QtQuick
import QtQuick.Controls
import Solvane

// A round icon button with a tooltip, reachable with the arrow keys; a
// disabled one is dimmed and skipped by the arrow keys.
TvFocusable {
    id: button

    // The icon's name in the icon set, as for SvgIcon.
    property alias icon: glyph.name
    property color color: Theme.onSurface
    property string toolTip
    // Draws the icon mirrored (an arrow that points to the start side);
    // the button itself stays where it is laid out.
    property bool mirrorIcon: false
    signal clicked()

    radius: 20
    accessibleName: toolTip
    implicitWidth: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.38
    tapAction: () => button.clicked()

    Item {
        anchors.fill: parent
        SvgIcon {
            id: glyph
            anchors.centerIn: parent
            color: button.color
            transform: Scale { origin.x: glyph.width / 2; xScale: button.mirrorIcon ? -1 : 1 }
        }
        ToolTip.visible: button.toolTip.length > 0 && hover.hovered
        ToolTip.text: button.toolTip
        ToolTip.delay: 600
        HoverHandler { id: hover }
    }
}
