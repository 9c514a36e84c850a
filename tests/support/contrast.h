#pragma once

// Text contrast read from a window's pixels: the colour behind a text is
// the one most pixels of its box hold (glyphs cover the lesser part).

#include <QColor>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace solvane::test {

// WCAG 2 contrast of two opaque colours, from 1 to 21.
inline double contrastRatio(const QColor &a, const QColor &b) {
  const auto luminance = [](const QColor &c) {
    const auto channel = [](double v) {
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` with its alpha drawn on the opaque `under`.
inline QColor composite(const QColor &over, const QColor &under) {
  const double a = over.alphaF();
  return QColor::fromRgbF(static_cast<float>(over.redF() * a + under.redF() * (1 - a)),
                          static_cast<float>(over.greenF() * a + under.greenF() * (1 - a)),
                          static_cast<float>(over.blueF() * a + under.blueF() * (1 - a)));
}

// The colour most pixels of `item`'s box hold in `window`.
inline QColor colourBehind(const QImage &window, const QQuickItem *item) {
  const double scale = window.devicePixelRatio();
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QRect area = QRectF(box.topLeft() * scale, box.size() * scale).toRect() & window.rect();
  QHash<QRgb, int> counts;
  QRgb best = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb rgb = window.pixel(x, y) & 0xFFFFFF;
      if (++counts[rgb] > counts.value(best)) best = rgb;
    }
  }
  return QColor(best);
}

// The contrast `text` (a Text item with a `color`) has over what the window
// draws behind it.
inline double textContrast(const QImage &window, const QQuickItem *text) {
  const QColor behind = colourBehind(window, text);
  return contrastRatio(composite(text->property("color").value<QColor>(), behind), behind);
}

}  // namespace solvane::test
