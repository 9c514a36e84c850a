import QtQuick

// An icon drawn from SVG markup on a 24 x 24 grid. `body` holds the shapes;
// every "currentColor" in it takes `color`.
Image {
    id: icon

    property string body
    property color color: "white"
    property int size: 24

    width: size
    height: size
    sourceSize: Qt.size(size * 2, size * 2)
    smooth: true
    fillMode: Image.PreserveAspectFit
    source: body.length === 0 ? ""
        : "data:image/svg+xml;base64," + Qt.btoa(
              "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
              + body.replace(/currentColor/g, hex(color)) + "</svg>")

    function hex(c) {
        const part = v => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return "#" + part(c.r) + part(c.g) + part(c.b)
    }
}
