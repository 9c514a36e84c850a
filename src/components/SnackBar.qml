import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Solvane

// A short message floating above the bottom of its parent, with an optional
// action; hides itself after `duration` ms. Place it as the last child of a
// page and call show(). Its direction and side are the interface language's,
// also where the message begins with a Latin name or where the page keeps a
// left-to-right layout.
Item {
    id: snack

    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true

    property int duration: 4000
    property string text
    property string actionLabel
    property var action: null
    property color background: Theme.snackBarBackground

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.margins: 12
    height: box.height
    z: 1000
    visible: opacity > 0
    opacity: 0

    Behavior on opacity { NumberAnimation { duration: 150 } }

    function show(message, label, onAction) {
        snack.text = message
        snack.actionLabel = label || ""
        snack.action = onAction || null
        snack.opacity = 1
        timer.restart()
    }

    function hide() {
        timer.stop()
        snack.opacity = 0
    }

    Timer {
        id: timer
        interval: snack.duration
        onTriggered: snack.hide()
    }

    Rectangle {
        id: box
        width: Math.min(snack.width, 600)
        anchors.horizontalCenter: parent.horizontalCenter
        height: Math.max(48, row.implicitHeight + 16)
        radius: 4
        color: snack.background
        Accessible.role: Accessible.AlertMessage
        Accessible.name: snack.text

        Row {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8

            Text {
                objectName: "snackText"
                width: parent.width - (actionButton.visible ? actionButton.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                // An explicit alignment follows the mirroring; the mark sets
                // the paragraph's direction, which Qt takes from the first
                // strong letter otherwise.
                horizontalAlignment: Text.AlignLeft
                text: (L10n.rtl ? "\u200F" : "\u200E") + snack.text
                wrapMode: Text.Wrap
                color: Theme.snackBarText
                font: Theme.bodyFont
            }

            FlatButton {
                id: actionButton
                visible: snack.actionLabel.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: snack.actionLabel
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.primary
                onClicked: {
                    const run = snack.action
                    snack.hide()
                    if (run)
                        run()
                }
            }
        }
    }
}
