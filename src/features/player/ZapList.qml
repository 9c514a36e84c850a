pragma ComponentBehavior: Bound

import QtQuick
import Solvane

// The channel list along the start edge: every channel of the page with its
// number and current programme; the playing channel is the fourth row and
// takes the focus first. Up and Down step one row (Up from the first row
// reaches the close button); Escape and the remote's back key close it; C
// reaches the page, which closes it too.
FocusScope {
    id: zap

    required property PlayerScreenController controller
    signal picked(int position)
    signal closeRequested()

    readonly property color accent: "#1FC7A8"

    // The list as it opens: the playing channel in the fourth row, with the
    // focus.
    function reopen() {
        list.contentY = zap.controller.zapInitialOffset
        list.forceLayout()
        zap.forceActiveFocus()
        // The linter of Qt 6.4 takes Qt.callLater for a QJSValue property, not a method.
        Qt.callLater(zap.focusPlaying) // qmllint disable type
    }

    function focusPlaying() {
        zap.focusRow(zap.controller.index)
    }

    function focusRow(index: int) {
        list.currentIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
        const row = list.itemAtIndex(index) as TvFocusable
        if (row)
            row.focusItem.forceActiveFocus()
        else
            zap.forceActiveFocus()
    }

    // The focused row's index, or -1 when the focus is elsewhere.
    function focusedRow(): int {
        for (let p = zap.Window.activeFocusItem; p; p = p.parent) {
            if (p.parent === list.contentItem)
                return list.indexAt(p.x + 1, p.y + 1)
        }
        return -1
    }

    objectName: "zapList"
    anchors.top: parent ? parent.top : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.left: parent ? parent.left : undefined
    width: controller.zapPanelWidth(parent ? parent.width : 0)
    Accessible.role: Accessible.List
    Accessible.name: L10n.tr.text("playerChannelList")

    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true
            zap.closeRequested()
            return
        }
        // The rows step by the list itself: the arrows never leave for the
        // page behind the list.
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            const row = zap.focusedRow()
            if (row < 0) {
                if (event.key === Qt.Key_Down)
                    zap.focusRow(Math.max(0, list.currentIndex))
            } else if (event.key === Qt.Key_Up && row === 0) {
                closeButton.focusItem.forceActiveFocus()
            } else {
                zap.focusRow(Math.max(0, Math.min(list.count - 1, row + (event.key === Qt.Key_Down ? 1 : -1))))
            }
            return
        }
        if (event.key === Qt.Key_Left || event.key === Qt.Key_Right)
            event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.04, 0.04, 0.06, 0.92)
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56

        SvgIcon {
            id: headerIcon
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "list_numbered"
            color: zap.accent
        }
        Text {
            anchors.left: headerIcon.right
            anchors.leftMargin: 12
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr.text("playerChannelList")
            color: "white"
            font.pixelSize: 18
            font.bold: true
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            id: closeButton
            objectName: "zapClose"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            color: "white"
            toolTip: L10n.tr.text("playerClose")
            spatial: false
            onClicked: zap.closeRequested()
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Qt.rgba(1, 1, 1, 0.12)
        }
    }

    ListView {
        id: list
        objectName: "zapRows"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: zap.controller.zapModel
        cacheBuffer: 68 * 6
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false

        delegate: TvFocusable {
            id: row
            required property int index
            required property int number
            required property string name
            required property string logo
            required property string programme
            required property real progress
            required property bool playing

            objectName: "zapRow"
            width: ListView.view.width
            height: 68
            radius: 0
            spatial: false
            accessibleName: number + " " + name
            accessibleDescription: programme
            accessibleRole: Accessible.ListItem
            accessibleSelected: playing
            tapAction: () => zap.picked(row.index)

            Rectangle {
                anchors.fill: parent
                color: row.focused ? Qt.rgba(0x1F / 255, 0xC7 / 255, 0xA8 / 255, 0.35)
                                   : row.playing ? Qt.rgba(0x1F / 255, 0xC7 / 255, 0xA8 / 255, 0.16) : "transparent"

                Item {
                    id: numberBox
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: 40
                    Text {
                        anchors.centerIn: parent
                        text: row.number
                        font.pixelSize: 15
                        font.bold: true
                        color: row.playing ? zap.accent : Qt.rgba(1, 1, 1, 0.6)
                    }
                }
                ChannelLogo {
                    id: rowLogo
                    anchors.left: numberBox.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 64
                    height: 40
                    radius: 6
                    fontSize: 14
                    name: row.name
                    logo: row.logo
                }
                Column {
                    anchors.left: rowLogo.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text {
                        width: parent.width
                        text: row.name
                        color: "white"
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        width: parent.width
                        visible: row.programme.length > 0
                        text: row.programme
                        color: "#A0A0AE"
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    ProgressLine {
                        width: parent.width
                        visible: row.progress >= 0
                        value: row.progress
                        height: 2
                    }
                }
            }
        }
    }
}
