import QtQuick
import Solvane

// An icon of the program's icon set (an SVG file in the resource, drawn on a
// 24 x 24 grid) in any colour.
Image {
    id: icon

    // The icon's file name without ".svg".
    property string name
    property color color: "white"
    property int size: 24

    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    smooth: true
    fillMode: Image.PreserveAspectFit
    source: name.length === 0 ? "" : Icons.url(name, color)
    Accessible.ignored: true
}
