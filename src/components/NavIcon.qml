import QtQuick

// The destination icons of the navigation shell, drawn as our own SVG paths:
// an outlined form and a filled (selected) form per destination.
SvgIcon {
    id: icon

    // "home", "channels", "guide", "sources" or "settings".
    property string name
    property bool filled: false

    body: svg(name, filled, "currentColor")

    function gearPath() {
        const cx = 12, cy = 12, outer = 10.5, inner = 8.2, teeth = 8
        let d = ""
        for (let i = 0; i < teeth; ++i) {
            const a = i * 2 * Math.PI / teeth
            const w = Math.PI / teeth * 0.55
            const pts = [[inner, a - w * 1.35], [outer, a - w * 0.7], [outer, a + w * 0.7], [inner, a + w * 1.35]]
            for (let j = 0; j < pts.length; ++j) {
                const x = (cx + pts[j][0] * Math.cos(pts[j][1])).toFixed(2)
                const y = (cy + pts[j][0] * Math.sin(pts[j][1])).toFixed(2)
                d += (i === 0 && j === 0 ? "M" : "L") + x + " " + y + " "
            }
        }
        return d + "Z"
    }

    function circle(cx, cy, r) {
        return "M" + (cx + r) + " " + cy + " A" + r + " " + r + " 0 1 0 " + (cx - r) + " " + cy
                + " A" + r + " " + r + " 0 1 0 " + (cx + r) + " " + cy + " Z"
    }

    function svg(which, solid, c) {
        const stroke = "fill='none' stroke='" + c + "' stroke-width='1.8' stroke-linejoin='round' stroke-linecap='round'"
        const fill = "fill='" + c + "' fill-rule='evenodd' stroke='" + c + "' stroke-width='1.8' stroke-linejoin='round' stroke-linecap='round'"
        const lines = "stroke='" + c + "' stroke-width='" + (solid ? 2.6 : 1.8) + "' stroke-linecap='round' fill='none'"
        let body = ""
        switch (which) {
        case "home":
            body = solid
                ? "<path " + fill + " d='M3 10.5 L12 3 L21 10.5 V21 H14.5 V15 H9.5 V21 H3 Z'/>"
                : "<path " + stroke + " d='M3.5 10.8 L12 3.8 L20.5 10.8 V20.5 H14.5 V14.5 H9.5 V20.5 H3.5 Z'/>"
            break
        case "channels":
            body = "<path " + lines + " d='M8.5 2.5 L12 6 L15.5 2.5 M8 21 H16'/>"
                + (solid ? "<rect x='2.5' y='6' width='19' height='12.5' rx='2' " + fill + "/>"
                         : "<rect x='2.5' y='6' width='19' height='12.5' rx='2' " + stroke + "/>")
            break
        case "guide":
            body = "<path " + lines + " d='M8 2.5 V6 M16 2.5 V6'/>"
                + (solid ? "<path " + fill + " d='M3.5 5 H20.5 V20.5 H3.5 Z M7 12 H12 V17 H7 Z'/>"
                         : "<rect x='3.5' y='4.5' width='17' height='16' rx='2' " + stroke + "/>"
                           + "<path " + stroke + " d='M3.5 9.5 H20.5'/>"
                           + "<rect x='7' y='12' width='5' height='5' rx='0.5' fill='" + c + "'/>")
            break
        case "sources":
            body = "<path " + lines + " d='M3 6 H16 M3 11 H16 M3 16 H10'/>"
                + (solid ? "<path " + lines + " d='M13.5 17 L16.5 20 L21.5 13.5'/>"
                         : "<path " + lines + " d='M17.5 13 V21 M13.5 17 H21.5'/>")
            break
        case "settings":
            body = solid
                ? "<path " + fill + " d='" + gearPath() + " " + circle(12, 12, 3.3) + "'/>"
                : "<path " + stroke + " d='" + gearPath() + "'/><path " + stroke + " d='" + circle(12, 12, 3.3) + "'/>"
            break
        }
        return body
    }
}
