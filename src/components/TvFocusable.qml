import QtQuick
import Solvane

// The focus frame of a tile: reachable with the arrow keys and Tab, grows to
// 107 % and shows a teal frame (with a dark inner line) while focused, takes
// the focus on a click, runs `tapAction` on a click or
// the activation keys (Enter, Return, Space, Select) and `secondaryAction` on a
// long press or the context-menu key (the game controller's Y button arrives
// as that key). Put the card inside as the child. The focus surface carries
// the accessible role, name and press action, so screen readers and UI
// automation see what has the focus.
Item {
    id: frame

    default property alias card: cardHolder.data
    property var tapAction: null
    property var secondaryAction: null
    property real radius: 12
    // The frame takes no part in arrow-key movement when false.
    property bool spatial: true
    // A function of an arrow's SpatialNavigation direction giving the item
    // to focus instead of the nearest one that way, or null for the nearest.
    property var arrowTarget: null
    // Where the fill below is the frame's own colour (a selected segment).
    property color frameColor: Theme.focusFrame
    property string accessibleName
    property string accessibleDescription
    property int accessibleRole: Accessible.Button
    property bool accessibleChecked: false
    // The chosen row of a list (the playing channel).
    property bool accessibleSelected: false

    readonly property bool focused: surface.activeFocus
    // The item that takes the keyboard focus.
    readonly property Item focusItem: surface

    implicitWidth: cardHolder.children.length > 0 ? cardHolder.children[0].implicitWidth : 0
    implicitHeight: cardHolder.children.length > 0 ? cardHolder.children[0].implicitHeight : 0
    activeFocusOnTab: false

    function activate() {
        if (frame.tapAction)
            frame.tapAction.call(frame)
    }

    function runSecondary() {
        if (frame.secondaryAction)
            frame.secondaryAction.call(frame)
    }

    Item {
        id: scaled
        anchors.fill: parent
        scale: surface.activeFocus ? 1.07 : 1.0
        transformOrigin: Item.Center
        Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.Linear } }

        Item {
            id: cardHolder
            anchors.fill: parent
        }

        Rectangle {
            anchors.fill: parent
            radius: frame.radius
            color: Theme.onSurface
            opacity: mouse.pressed ? 0.10 : (mouse.containsMouse ? 0.04 : 0)
        }

        Rectangle {
            objectName: "focusFrame"
            anchors.fill: parent
            radius: frame.radius
            color: "transparent"
            border.width: 3
            border.color: surface.activeFocus ? frame.frameColor : "transparent"

            // A dark line inside the frame parts it from a card of the
            // frame's own colour (a teal button), as the frame stands out
            // from the dark page around it.
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: Math.max(0, frame.radius - 3)
                color: "transparent"
                border.width: 2
                border.color: Theme.focusFrameInner
                visible: surface.activeFocus
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        // A click focuses what it pressed, so the arrows go on from there.
        onClicked: {
            surface.forceActiveFocus(Qt.MouseFocusReason)
            frame.activate()
        }
        // Without a secondary action a long press is an ordinary click.
        onPressAndHold: mouse => {
            if (frame.secondaryAction)
                frame.runSecondary()
            else
                mouse.accepted = false
        }
    }

    // Not scaled, so the arrow-key geometry is the layout geometry.
    Item {
        id: surface
        anchors.fill: parent
        activeFocusOnTab: true

        Accessible.role: frame.accessibleRole
        Accessible.name: frame.accessibleName
        Accessible.description: frame.accessibleDescription
        Accessible.focusable: true
        Accessible.focused: surface.activeFocus
        Accessible.checkable: frame.accessibleRole === Accessible.CheckBox
                              || frame.accessibleRole === Accessible.RadioButton
        Accessible.checked: frame.accessibleChecked
        Accessible.selectable: frame.accessibleRole === Accessible.ListItem
        Accessible.selected: frame.accessibleSelected
        Accessible.onPressAction: frame.activate()

        // However the focus arrives (arrows, Tab, a closing dialog), the
        // frame is scrolled into sight inside its lists.
        onActiveFocusChanged: if (activeFocus) SpatialNavigation.ensureVisible(surface)

        Keys.onPressed: event => {
            const direction = SpatialNavigation.directionOfKey(event.key)
            if (direction >= 0) {
                const target = frame.arrowTarget ? frame.arrowTarget(direction) : null
                if (target) {
                    target.forceActiveFocus()
                    event.accepted = true
                    return
                }
                event.accepted = frame.spatial && SpatialNavigation.move(surface, direction)
                return
            }
            switch (event.key) {
            case Qt.Key_Menu:
                if (!frame.secondaryAction || event.isAutoRepeat) {
                    event.accepted = false
                    return
                }
                frame.runSecondary()
                event.accepted = true
                return
            case Qt.Key_Enter:
            case Qt.Key_Return:
            case Qt.Key_Space:
            case Qt.Key_Select:
                event.accepted = true
                if (!event.isAutoRepeat)
                    frame.activate()
                return
            default:
                event.accepted = false
            }
        }

        Component.onCompleted: if (frame.spatial) SpatialNavigation.add(surface)
        Component.onDestruction: SpatialNavigation.remove(surface)
    }
}
