/*
 * Changes only the depth and stencil settings, starting from the window's present format and
 * graphics configuration so that their other values are kept.
 */
#include "app/window_surface.h"

#include <QQuickGraphicsConfiguration>
#include <QQuickWindow>
#include <QSurfaceFormat>

namespace solvane {

void prepareMainWindow(QQuickWindow &window) {
  QSurfaceFormat format = window.requestedFormat();
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  window.setFormat(format);
  QQuickGraphicsConfiguration graphics = window.graphicsConfiguration();
  graphics.setDepthBufferFor2D(false);
  window.setGraphicsConfiguration(graphics);
}

}  // namespace solvane
