#pragma once

class QQuickWindow;

namespace solvane {

// Sets up the main window's surface before it is first shown: no depth or
// stencil buffer, and a scene renderer that draws without depth testing. No
// screen clips a rotated item, which would need the stencil buffer, and
// every video tile then costs no depth clear and test per window frame.
void prepareMainWindow(QQuickWindow &window);

}  // namespace solvane
