import QtQuick
import Solvane

// One programme in a guide row: the current one in the accent, past ones
// faded, future ones on the block surface; the title with catch-up and
// reminder marks, and the start time.
Item {
    id: block

    property guideBlock block
    property bool cursor: false
    // The view's edges in the row's coordinates: the title and time stay in
    // the part of the block in sight, so a programme that began before the
    // start edge (or, right to left, ends past the end edge) shows them too.
    property real viewStart: 0
    property real viewEnd: 1e9
    readonly property real startInset: Math.max(0, Math.min(viewStart - x, width))
    readonly property real endInset: Math.max(0, Math.min(x + width - viewEnd, width - startInset))
    readonly property real inset: startInset + endInset
    signal tapped()

    readonly property color accentColor: "#1FC7A8"
    readonly property color surfaceColor: "#20202A"

    // A cell of the guide: what, where, when, and whether it is on now.
    Accessible.role: Accessible.Cell
    Accessible.name: block.block.title + ", " + block.block.channelName + ", \u2066" + block.block.startText
                     + "\u2013" + block.block.endText + "\u2069" + (block.block.isNow ? ", " + L10n.tr.text("guideNow") : "")
    Accessible.focusable: true
    Accessible.focused: block.cursor
    Accessible.selected: block.cursor
    Accessible.onPressAction: block.tapped()
    // The keys stay on the grid; readers follow the cursor from cell to cell.
    onCursorChanged: if (cursor) AccessibleFocus.announce(block)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: block.block.isNow ? Qt.rgba(block.accentColor.r, block.accentColor.g, block.accentColor.b, 0.22)
                                 : Qt.rgba(block.surfaceColor.r, block.surfaceColor.g, block.surfaceColor.b, block.block.isPast ? 0.45 : 1)
        border.width: block.cursor ? 2 : 0
        border.color: Theme.focusFrame
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "white"
        opacity: mouse.pressed ? 0.10 : (mouse.containsMouse ? 0.04 : 0)
    }

    Column {
        objectName: "guideBlockText"
        anchors.fill: parent
        // The grid runs left to right; the mirroring below swaps these.
        anchors.leftMargin: 6 + (L10n.rtl ? block.endInset : block.startInset)
        anchors.rightMargin: 6 + (L10n.rtl ? block.startInset : block.endInset)
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 2
        clip: true
        // A sliver left in sight, or a block of a few minutes, shows no
        // scraps of text: at least a letter and the ellipsis must fit.
        visible: block.width - block.inset > (block.inset > 0 ? 40 : 12 + titleMetrics.advanceWidth("M\u2026"))
        LayoutMirroring.enabled: L10n.rtl
        LayoutMirroring.childrenInherit: true

        Row {
            width: parent.width
            spacing: 4

            Text {
                id: title
                objectName: "guideBlockTitle"
                width: Math.min(implicitWidth, parent.width - marks.width - (marks.width > 0 ? 4 : 0))
                text: block.block.title
                color: block.block.isPast ? "#A0A0AE" : "#F2F2F5"
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Row {
                id: marks
                spacing: 2
                anchors.verticalCenter: title.verticalCenter
                SvgIcon {
                    visible: block.block.canCatchup
                    name: "replay"
                    size: 12
                    color: block.accentColor
                }
                SvgIcon {
                    visible: block.block.hasReminder
                    name: "bell_ring"
                    size: 12
                    color: block.accentColor
                }
            }
        }

        Text {
            objectName: "guideBlockTime"
            width: parent.width
            // Whole or not at all.
            visible: implicitWidth <= width
            text: block.block.startText
            color: "#A0A0AE"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            // Times always read left to right.
            LayoutMirroring.enabled: false
            horizontalAlignment: L10n.rtl ? Text.AlignRight : Text.AlignLeft
        }
    }

    FontMetrics {
        id: titleMetrics
        font: title.font
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: block.tapped()
    }
}
