import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Solvane

// A button filled with the accent colour and labelled in the dark on-accent
// colour: the style's white on the accent is too faint to read (about 2.2:1).
// A destructive one sets `Material.accent: Theme.error` and
// `textColor: Theme.onError`. Enter, Return and a remote's Select press it as
// well as Space.
Button {
    id: control

    property color textColor: Theme.onPrimary

    highlighted: true
    icon.color: textColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.enabled ? control.textColor : control.Material.hintTextColor
    }

    // Light, so it stands apart from the accent fill.
    Keys.onPressed: event => {
        if (SpatialNavigation.isActivationKey(event.key)) {
            event.accepted = true
            if (!event.isAutoRepeat)
                control.clicked()
        }
    }

    FocusRing {
        control: control
        border.color: Theme.onSurface
    }
}
