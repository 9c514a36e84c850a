import QtQuick
import Solvane

// A dark translucent bubble with the swap-arrows mark and a text that wraps
// when the page is narrower than the text; lets pointer input through. The
// mark's side and the text's direction are the interface language's.
Rectangle {
    id: bubble

    LayoutMirroring.enabled: L10n.rtl
    LayoutMirroring.childrenInherit: true

    property string text

    radius: 20
    color: Qt.rgba(0, 0, 0, 0.7)
    // From the text's own one-line width: a wrapped text's width follows
    // the bubble's.
    implicitWidth: 20 + 8 + label.implicitWidth + 32
    implicitHeight: Math.max(40, label.height + 20)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Row {
        anchors.centerIn: parent
        spacing: 8
        SvgIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 20; height: 20
            color: "#1FC7A8"
            name: "swap"
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, bubble.width - 60)
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 13
            horizontalAlignment: Text.AlignLeft
            text: (L10n.rtl ? "\u200F" : "\u200E") + bubble.text
        }
    }
}
