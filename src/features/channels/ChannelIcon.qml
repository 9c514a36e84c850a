import QtQuick
import Solvane

// The icons of the channels tab and the actions sheet, as SVG shapes.
SvgIcon {
    // One of the names in shape().
    property string name

    body: shape(name)

    function stroke(d) {
        return "<path d='" + d + "' fill='none' stroke='currentColor' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>"
    }
    function fill(d) { return "<path d='" + d + "' fill='currentColor'/>" }

    function shape(n) {
        switch (n) {
        case "lock":
            return fill("M6 10h12a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1z")
                + stroke("M8 10V7a4 4 0 0 1 8 0v3")
        case "lockOutline":
            return stroke("M6 10h12v11H6z") + stroke("M8 10V7a4 4 0 0 1 8 0v3")
        case "lockOpen":
            return stroke("M6 10h12v11H6z") + stroke("M8 10V7a4 4 0 0 1 7.5-2")
        case "hourglass":
            return fill("M6 2h12v2h-1v3.5L13.5 12 17 16.5V20h1v2H6v-2h1v-3.5L10.5 12 7 7.5V4H6z")
        case "radar":
            return stroke("M12 12m-9 0a9 9 0 1 0 18 0a9 9 0 1 0-18 0") + stroke("M12 12m-5 0a5 5 0 1 0 10 0a5 5 0 1 0-10 0")
                + stroke("M12 12L19 5")
        case "search":
            return stroke("M10 10m-6 0a6 6 0 1 0 12 0a6 6 0 1 0-12 0") + stroke("M15 15l6 6")
        case "searchOff":
            return stroke("M10 10m-6 0a6 6 0 1 0 12 0a6 6 0 1 0-12 0") + stroke("M15 15l6 6") + stroke("M3 3l18 18")
        case "close":
            return stroke("M6 6l12 12M18 6L6 18")
        case "heart":
            return fill("M12 21l-1.5-1.3C5 15 2 12.2 2 8.5A4.5 4.5 0 0 1 6.5 4c1.7 0 3.4.8 4.5 2.1A6 6 0 0 1 15.5 4 4.5 4.5 0 0 1 20 8.5c0 3.7-3 6.5-8.5 11.2z")
        case "heartOutline":
            return stroke("M12 20l-1.2-1.1C5.5 14.4 3 12 3 8.8A4 4 0 0 1 7 5c1.9 0 3.3 1 5 2.8C13.7 6 15.1 5 17 5a4 4 0 0 1 4 3.8c0 3.2-2.5 5.6-7.8 10.1z")
        case "grid":
            return stroke("M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z")
        case "cast":
            return stroke("M3 8V6a1 1 0 0 1 1-1h16a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1h-6") + stroke("M3 12a7 7 0 0 1 7 7M3 16a3 3 0 0 1 3 3")
        case "calendar":
            return stroke("M4 6h16v14H4zM4 10h16M8 3v4M16 3v4")
        case "tv":
            return stroke("M3 7h18v12H3zM8 3l4 4 4-4")
        case "playlistAdd":
            return stroke("M4 6h11M4 11h11M4 16h7M17 13v8M13 17h8")
        case "category":
            return stroke("M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4z") + stroke("M16.5 16.5m-3.5 0a3.5 3.5 0 1 0 7 0a3.5 3.5 0 1 0-7 0")
        case "globe":
            return stroke("M12 12m-9 0a9 9 0 1 0 18 0a9 9 0 1 0-18 0") + stroke("M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18")
        case "translate":
            return stroke("M3 5h10M8 3v2M5 5c1 4 4 7 7 8M11 5c-1 4-4 7-7 8M13 21l4-9 4 9M14.5 18h5")
        }
        return ""
    }
}
