import QtQuick
import Solvane

// An icon of the icon set named in camel case
// ("searchOff" is the file search_off.svg).
SvgIcon {
    property string icon
    name: icon.replace(/[A-Z]/g, c => "_" + c.toLowerCase())
}
