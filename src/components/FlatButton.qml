import QtQuick
import QtQuick.Controls
import Solvane

// A text button without a fill (Cancel, Later), with the focus ring the
// arrow keys need.
Button {
    id: control

    flat: true
    Accessible.name: text

    FocusRing { control: control }
}
