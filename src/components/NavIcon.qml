import QtQuick
import Solvane

// The destination icons of the navigation shell: an outlined form and a
// filled (selected) form per destination.
SvgIcon {
    // "home", "channels", "guide", "sources" or "settings".
    property string destination
    property bool filled: false

    name: destination.length === 0 ? "" : "nav_" + destination + (filled ? "_filled" : "")
}
