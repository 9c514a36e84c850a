pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Solvane

// The time grid: the "Now" corner and the time header above, the channel
// column at the left, the programme rows beside it and the red now line. It
// runs left to right in every language; the texts inside the blocks follow
// the interface's direction. Rows are built lazily by the lists, and a row
// makes blocks only for the stretch around the view, so hundreds of channels
// over ten days scroll smoothly. The keyboard moves a cursor over the blocks
// (arrows), Enter opens the programme; left of the first block is the
// channel cell, whose Enter plays the channel.
FocusScope {
    id: grid

    property GuideScreenController controller
    signal programChosen(int row, int index)
    signal channelChosen(int row)
    // Escape or Back in the grid: the focus goes to the screen's bar.
    signal leaveRequested()

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    readonly property int rowHeight: 64
    readonly property int columnWidth: 104
    readonly property int headerHeight: 36
    readonly property color nowRed: "#E5484D"
    readonly property color accent: "#1FC7A8"
    readonly property color blockSurface: "#20202A"
    readonly property color dimText: "#A0A0AE"
    readonly property color brightText: "#F2F2F5"

    // Blocks and labels exist for whole stretches of 6 hours, one stretch
    // beyond the view on each side, so scrolling rebuilds a row only when it
    // crosses a stretch boundary.
    readonly property real stretch: 1440
    readonly property real windowFrom: Math.max(0, Math.floor(body.contentX / stretch) * stretch - stretch)
    readonly property real windowTo: windowFrom + (Math.ceil(body.width / stretch) + 3) * stretch

    // The keyboard cursor: a row and a programme index; -1 is the channel cell.
    property int cursorRow: 0
    property int cursorIndex: -1
    property bool syncing: false

    function jumpToNow() {
        grid.scrollTimeTo(grid.controller.nowX - 60)
    }

    function scrollTimeTo(x) {
        const largest = Math.max(0, body.contentWidth - body.width)
        body.contentX = Math.max(0, Math.min(x, largest))
    }

    function reset() {
        grid.cursorRow = 0
        grid.cursorIndex = -1
        firstJump.restart()
    }

    function sync(from, to) {
        if (grid.syncing)
            return
        grid.syncing = true
        const largest = Math.max(0, to.contentHeight - to.height)
        to.contentY = Math.max(0, Math.min(from.contentY, largest))
        grid.syncing = false
    }

    function placeCursor(row, index) {
        const rows = channelColumn.count
        if (rows === 0)
            return
        grid.cursorRow = Math.max(0, Math.min(row, rows - 1))
        grid.cursorIndex = Math.max(-1, Math.min(index, grid.controller.programCount(grid.cursorRow) - 1))
        programRows.positionViewAtIndex(grid.cursorRow, ListView.Contain)
        if (grid.cursorIndex >= 0) {
            const span = grid.controller.programSpan(grid.cursorRow, grid.cursorIndex)
            const left = body.contentX
            const right = left + body.width
            const largest = Math.max(0, body.contentWidth - body.width)
            if (span.x < left || span.width > body.width)
                body.contentX = Math.max(0, Math.min(span.x - 8, largest))
            else if (span.x + span.width > right)
                body.contentX = Math.max(0, Math.min(span.x + span.width - body.width + 8, largest))
        }
    }

    // The grid takes the focus with the cursor in `row`, scrolled into view:
    // on the channel cell, or on the programme it had in that row. False
    // when there is no such row.
    function focusRow(row: int): bool {
        if (row < 0 || row >= channelColumn.count)
            return false
        const index = grid.cursorRow === row ? grid.cursorIndex : -1
        surface.forceActiveFocus()
        grid.placeCursor(row, index)
        return true
    }

    // The programme under the start of the view (or now, when it is in view).
    function programInView(row) {
        const now = grid.controller.nowX
        const x = now >= body.contentX && now < body.contentX + body.width ? now : body.contentX + 1
        return grid.controller.programAt(row, x)
    }

    // The keyboard's way in: a stop of the arrow keys like the tiles.
    Item {
        id: surface
        objectName: "guideGridSurface"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.Table
        Accessible.name: L10n.tr.text("navGuide")
        Accessible.focusable: true
        Accessible.focused: surface.activeFocus
        Accessible.onPressAction: grid.activateCursor()

        onActiveFocusChanged: {
            if (activeFocus && grid.cursorIndex < 0 && grid.cursorRow === 0)
                grid.placeCursor(0, grid.programInView(0))
        }

        Keys.onPressed: event => {
            if (event.isAutoRepeat) {
                event.accepted = SpatialNavigation.directionOfKey(event.key) >= 0
                return
            }
            event.accepted = true
            switch (event.key) {
            case Qt.Key_Left:
                if (grid.cursorIndex > 0)
                    grid.placeCursor(grid.cursorRow, grid.cursorIndex - 1)
                else if (grid.cursorIndex === 0)
                    grid.cursorIndex = -1
                else
                    event.accepted = SpatialNavigation.move(surface, SpatialNavigation.Left)
                return
            case Qt.Key_Right:
                if (grid.cursorIndex < 0)
                    grid.placeCursor(grid.cursorRow, grid.programInView(grid.cursorRow))
                else if (grid.cursorIndex + 1 < grid.controller.programCount(grid.cursorRow))
                    grid.placeCursor(grid.cursorRow, grid.cursorIndex + 1)
                return
            case Qt.Key_Up:
            case Qt.Key_Down: {
                const step = event.key === Qt.Key_Up ? -1 : 1
                const row = grid.cursorRow + step
                // Above the first row stands the header, whose stop is "Now".
                if (row < 0) {
                    nowButton.focusItem.forceActiveFocus()
                    return
                }
                if (row < 0 || row >= channelColumn.count) {
                    event.accepted = SpatialNavigation.move(surface, step < 0 ? SpatialNavigation.Up : SpatialNavigation.Down)
                    return
                }
                if (grid.cursorIndex < 0) {
                    grid.placeCursor(row, -1)
                    return
                }
                // The programme of the next row at the now line when the
                // cursor's programme runs across it in view, else at the
                // start of the cursor's programme in view.
                const span = grid.controller.programSpan(grid.cursorRow, grid.cursorIndex)
                const left = Math.max(span.x, body.contentX)
                const right = Math.min(span.x + span.width, body.contentX + body.width)
                const now = grid.controller.nowX
                const at = now >= left && now < right ? now : left + 1
                grid.placeCursor(row, grid.controller.programAt(row, at))
                return
            }
            case Qt.Key_Enter:
            case Qt.Key_Return:
            case Qt.Key_Space:
            case Qt.Key_Select:
                grid.activateCursor()
                return
            case Qt.Key_Escape:
            case Qt.Key_Back:
                grid.leaveRequested()
                return
            default:
                event.accepted = false
            }
        }

        Component.onCompleted: SpatialNavigation.add(surface)
        Component.onDestruction: SpatialNavigation.remove(surface)
    }

    function activateCursor() {
        if (grid.cursorIndex < 0)
            grid.channelChosen(grid.cursorRow)
        else
            grid.programChosen(grid.cursorRow, grid.cursorIndex)
    }

    // --- Header ---
    TvFocusable {
        id: nowButton
        objectName: "guideNowButton"
        x: 0
        y: 0
        width: grid.columnWidth
        height: grid.headerHeight
        radius: 8
        accessibleName: L10n.tr.text("guideNow")
        tapAction: () => grid.jumpToNow()
        // The grid's surface lies under the button, so the arrows are its
        // own: Down and Right enter the grid at the first channel, Up and
        // Left leave it by the layout. Up from the first row comes back here.
        spatial: false
        Keys.onPressed: event => {
            const direction = SpatialNavigation.directionOfKey(event.key)
            if (direction === SpatialNavigation.Down || direction === SpatialNavigation.Right)
                event.accepted = grid.focusRow(0)
            else if (direction >= 0)
                event.accepted = SpatialNavigation.move(nowButton.focusItem, direction)
        }

        Text {
            anchors.centerIn: parent
            text: L10n.tr.text("guideNow")
            color: grid.accent
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    Item {
        id: header
        x: grid.columnWidth + 1
        y: 0
        width: grid.width - x
        height: grid.headerHeight
        clip: true

        Item {
            x: -body.contentX
            width: grid.controller.gridWidth
            height: parent.height

            Repeater {
                model: {
                    grid.controller.revision
                    return grid.controller.labels(grid.windowFrom, grid.windowTo)
                }
                Text {
                    required property var modelData
                    x: modelData.x
                    height: header.height
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.text
                    color: modelData.hour ? grid.brightText : grid.dimText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: modelData.bold ? Font.Bold : Font.Normal
                }
            }
        }
    }

    Rectangle {
        y: grid.headerHeight
        width: grid.width
        height: 1
        color: Theme.outlineVariant
    }

    // --- Channel column ---
    ListView {
        id: channelColumn
        objectName: "guideChannelColumn"
        x: 0
        y: grid.headerHeight + 1
        width: grid.columnWidth
        height: grid.height - y
        clip: true
        model: grid.controller.channels
        boundsBehavior: Flickable.StopAtBounds
        onContentYChanged: grid.sync(channelColumn, programRows)

        delegate: GuideChannelCell {
            id: cell
            required property int index
            required property var model
            name: cell.model.name
            logo: cell.model.logo
            width: grid.columnWidth
            height: grid.rowHeight
            cursor: surface.activeFocus && grid.cursorRow === index && grid.cursorIndex < 0
            onTapped: grid.channelChosen(cell.index)
        }
    }

    Rectangle {
        x: grid.columnWidth
        y: grid.headerHeight + 1
        width: 1
        height: grid.height - y
        color: Theme.outlineVariant
    }

    // --- Programme body ---
    Flickable {
        id: body
        objectName: "guideBody"
        x: grid.columnWidth + 1
        y: grid.headerHeight + 1
        width: grid.width - x
        height: grid.height - y
        clip: true
        contentWidth: grid.controller.gridWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Moved by the drag handler and the wheel area below, not flicked.
        interactive: false

        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        // A drag pans the time with the pointer; an up or down drag stays
        // with the rows.
        DragHandler {
            id: pan
            target: null
            yAxis.enabled: false
            property real startX: 0
            // Measured from the press, so the grid also follows a first move
            // that lands far beyond the drag threshold.
            function follow() {
                grid.scrollTimeTo(pan.startX - (pan.centroid.scenePosition.x - pan.centroid.scenePressPosition.x))
            }
            onActiveChanged: {
                if (active) {
                    pan.startX = body.contentX
                    pan.follow()
                }
            }
            onCentroidChanged: if (active) pan.follow()
        }

        ListView {
            id: programRows
            objectName: "guideProgramRows"
            width: body.contentWidth
            height: body.height
            model: grid.controller.channels
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: grid.sync(programRows, channelColumn)

            delegate: Item {
                id: programRow
                required property int index
                width: programRows.width
                height: grid.rowHeight
                clip: true

                Repeater {
                    model: {
                        grid.controller.revision
                        return grid.controller.blocks(programRow.index, grid.windowFrom, grid.windowTo)
                    }
                    GuideProgramBlock {
                        required property guideBlock modelData
                        x: modelData.x
                        y: 3
                        width: Math.max(2, modelData.width - 2)
                        height: grid.rowHeight - 6
                        block: modelData
                        viewStart: body.contentX
                        viewEnd: body.contentX + body.width
                        cursor: surface.activeFocus && grid.cursorRow === programRow.index
                                && grid.cursorIndex === modelData.index
                        onTapped: grid.programChosen(programRow.index, modelData.index)
                    }
                }
            }
        }

        // Lets taps through to the blocks below.
        Rectangle {
            objectName: "guideNowLine"
            x: grid.controller.nowX - 1
            width: 2
            height: body.height
            color: grid.nowRed
        }
    }

    // One wheel notch moves the rows by one, or the time by half an hour
    // when the wheel turns sideways, with Shift, or when all rows are in
    // view.
    MouseArea {
        objectName: "guideWheelArea"
        x: 0
        y: body.y
        width: grid.width
        height: body.height
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            // Parts of a notch (touchpads) move by the same part of a step.
            const notches = 120
            const halfHour = 30 * 4
            let sideways = wheel.angleDelta.x
            const down = wheel.angleDelta.y
            const rowsFit = programRows.contentHeight <= programRows.height
            if (sideways === 0 && ((wheel.modifiers & Qt.ShiftModifier) || rowsFit))
                sideways = down
            if (sideways !== 0) {
                grid.scrollTimeTo(body.contentX - sideways / notches * halfHour)
            } else {
                const largest = Math.max(0, programRows.contentHeight - programRows.height)
                const y = programRows.contentY - down / notches * grid.rowHeight
                programRows.contentY = Math.max(0, Math.min(y, largest))
            }
        }
    }

    // At the end of the first frame, once the body has its size.
    Timer {
        id: firstJump
        interval: 0
        onTriggered: grid.jumpToNow()
    }
    Component.onCompleted: firstJump.start()
}
