import QtQuick
import QtQuick.Layouts
import Solvane

// Every link failed and the replacement search found nothing: try again or
// hide the channel. With the controls hidden the page keeps the focus:
// Select brings the controls and moves here.
PlayerStateCard {
    id: view

    required property PlayerScreenController controller
    // Where Select takes the focus while this view shows.
    readonly property Item firstButton: tryAgain

    objectName: "playerErrorView"
    backdropName: "playerErrorBackdrop"
    onVisibleChanged: {
        if (visible && view.controller.overlays.state.controlsVisible)
            tryAgain.forceActiveFocus()
        else if (!visible && (tryAgain.activeFocus || hideButton.activeFocus))
            view.controller.focusPage()
    }

    SvgIcon {
        Layout.alignment: Qt.AlignHCenter
        size: 56
        color: "#FF6B6B"
        name: "signal_off"
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#F2F2F5"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        text: L10n.tr.text("playerErrorTitle")
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#A0A0AE"
        font.pixelSize: 14
        text: L10n.tr.text("playerErrorBody")
    }
    Flow {
        Layout.alignment: Qt.AlignHCenter
        spacing: 12
        PlayerTextButton {
            id: tryAgain
            objectName: "tryAgainButton"
            text: L10n.tr.text("playerTryAgain")
            iconName: "refresh"
            KeyNavigation.right: hideButton
            onClicked: view.controller.playback.retry()
        }
        PlayerTextButton {
            id: hideButton
            objectName: "hideChannelButton"
            filled: false
            text: L10n.tr.text("playerHideChannel")
            iconName: "visibility_off"
            KeyNavigation.left: tryAgain
            onClicked: view.controller.playback.hideChannel()
        }
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#A0A0AE"
        font.pixelSize: 12
        text: L10n.tr.text("playerErrorNote")
    }
}
