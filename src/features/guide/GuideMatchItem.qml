import QtQuick
import Solvane

// A dense entry of the guide match dialog: an optional icon, a title and an
// optional subtitle (a guide id, always left to right).
TvFocusable {
    id: item

    property string icon
    property string title
    property string subtitle
    property bool chosenState: false
    signal chosen()

    height: subtitle.length > 0 ? 52 : 44
    radius: 8
    accessibleName: subtitle.length > 0 ? title + ", " + subtitle : title
    accessibleRole: Accessible.RadioButton
    accessibleChecked: chosenState
    tapAction: () => item.chosen()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: item.chosenState ? Qt.rgba(0.12, 0.78, 0.66, 0.18) : "transparent"

        SvgIcon {
            id: glyph
            visible: item.icon.length > 0
            x: L10n.rtl ? parent.width - width - 12 : 12
            anchors.verticalCenter: parent.verticalCenter
            name: item.icon
            size: 20
            color: Theme.onSurfaceVariant
        }
        Column {
            x: L10n.rtl ? 12 : (item.icon.length > 0 ? 44 : 12)
            width: parent.width - 12 - (item.icon.length > 0 ? 44 : 12)
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: item.title
                color: item.chosenState ? Theme.primary : Theme.onSurface
                font: Theme.bodyFont
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                visible: item.subtitle.length > 0
                width: parent.width
                // Ids always read left to right.
                text: "\u2066" + item.subtitle + "\u2069"
                horizontalAlignment: Text.AlignLeft
                color: "#A0A0AE"
                font.family: Theme.fontFamily
                font.pixelSize: 11
                elide: Text.ElideRight
            }
        }
    }
}
