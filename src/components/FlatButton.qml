import QtQuick
import QtQuick.Controls
import Solvane

// A text button without a fill (Cancel, Later), with the focus ring the
// arrow keys need; Enter, Return and a remote's Select press it as well as
// Space.
Button {
    id: control

    flat: true
    Accessible.name: text

    Keys.onPressed: event => {
        if (SpatialNavigation.isActivationKey(event.key)) {
            event.accepted = true
            if (!event.isAutoRepeat)
                control.clicked()
        }
    }

    FocusRing { control: control }
}
