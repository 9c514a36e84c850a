import QtQuick
import Solvane

// A chip: semicircular ends, no border, no check mark; teal when selected.
TvFocusable {
    id: chip

    property string text
    property bool selected: false
    signal clicked()

    radius: height / 2
    accessibleName: text
    accessibleRole: Accessible.RadioButton
    accessibleChecked: selected
    implicitHeight: 32
    implicitWidth: label.implicitWidth + 32
    tapAction: () => chip.clicked()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.selected ? Theme.chipSelected : Theme.chipBackground

        Text {
            id: label
            anchors.centerIn: parent
            text: chip.text
            font: Theme.labelFont
            color: chip.selected ? Theme.chipLabelSelected : Theme.chipLabel
        }
    }
}
