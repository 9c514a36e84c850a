import QtQuick
import QtQuick.Layouts
import Solvane

// A parental-locked channel: the page asks for the PIN, which opens it.
PlayerStateCard {
    id: view

    required property PlayerScreenController controller
    // Where Select takes the focus while this view shows.
    readonly property Item firstButton: unlockButton
    signal unlockRequested()

    objectName: "playerLockedView"
    backdropName: "playerLockedBackdrop"
    onVisibleChanged: {
        if (visible && view.controller.overlays.state.controlsVisible)
            unlockButton.forceActiveFocus()
        else if (!visible && unlockButton.activeFocus)
            view.controller.focusPage()
    }

    SvgIcon {
        Layout.alignment: Qt.AlignHCenter
        size: 56
        color: "#F2F2F5"
        name: "lock_filled"
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        color: "#F2F2F5"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        text: L10n.tr.text("playerLockedTitle")
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PlayerTextButton {
        id: unlockButton
        objectName: "unlockButton"
        Layout.alignment: Qt.AlignHCenter
        text: L10n.tr.text("playerUnlock")
        iconName: "lock_open"
        onClicked: view.unlockRequested()
    }
}
