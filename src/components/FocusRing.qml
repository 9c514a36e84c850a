import QtQuick
import QtQuick.Templates as T
import Solvane

// The keyboard focus of a Quick Controls button: a ring just outside its
// background while it has the active focus. The style's own cue is a faint
// ripple, shown only after Tab, which the arrow keys and a remote never give.
// Put it inside the button: `FocusRing { control: theButton }`.
Rectangle {
    id: ring

    required property T.Control control
    readonly property Item area: control.background ? control.background : control
    readonly property real gap: 3

    objectName: "focusRing"
    visible: control.activeFocus && control.enabled
    x: area.x - gap
    y: area.y - gap
    width: area.width + 2 * gap
    height: area.height + 2 * gap
    radius: 2 + gap
    color: "transparent"
    border.width: 3
    border.color: Theme.focusFrame
}
