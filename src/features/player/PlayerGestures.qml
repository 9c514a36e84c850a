import QtQuick
import Solvane

// Gestures on the whole page for the input layer: tap, double tap, vertical
// fling, pointer movement.
Item {
    id: gestures

    required property PlayerInputLayer input
    property real lastVelocity: 0
    property point lastPointer: Qt.point(-1, -1)

    HoverHandler {
        // Only real movement: items appearing under a still pointer report
        // it too.
        onPointChanged: {
            const p = point.scenePosition
            if (p.x === gestures.lastPointer.x && p.y === gestures.lastPointer.y)
                return
            const first = gestures.lastPointer.x < 0
            gestures.lastPointer = p
            if (!first)
                gestures.input.pointerMoved()
        }
    }
    TapHandler {
        onSingleTapped: gestures.input.tap()
        onDoubleTapped: gestures.input.doubleTap()
    }
    DragHandler {
        target: null
        xAxis.enabled: false
        onCentroidChanged: if (active) gestures.lastVelocity = centroid.velocity.y
        onActiveChanged: if (!active) gestures.input.dragEnded(gestures.lastVelocity)
    }
}
