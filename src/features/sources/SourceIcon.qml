import QtQuick
import Solvane

// The icons of the sources tab: "cloud", "file", "refresh", "edit", "delete",
// "link", "folder", "add", "playlist" or "more".
SvgIcon {}
