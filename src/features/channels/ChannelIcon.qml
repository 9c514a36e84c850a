import QtQuick
import Solvane

// The icons of the channels tab and the actions sheet, named in camel case
// ("searchOff" is the file search_off.svg).
SvgIcon {
    property string icon
    name: icon.replace(/[A-Z]/g, c => "_" + c.toLowerCase())
}
