import QtQuick
import Solvane

SvgIcon {
    color: Theme.primary
    size: 32
    name: "padlock_keyhole"
}
