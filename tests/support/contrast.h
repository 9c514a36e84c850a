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
#include <utility>
#include <vector>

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

// How a focus ring parts a control from its backdrop, read on the
// horizontal mid-line of `box` (the control's scene box, unscaled) at both
// side edges, from `outside` logical pixels beyond the edge to `inside`
// within it. The backdrop is the colour at the outer end, the control's at
// the inner end; the ring's outer band is the run next to the backdrop that
// stands out from it, its inner band the run next to the control that stands
// out from that. A one-colour ring is both bands. The worse side counts.
struct RingSeparation {
  double againstBackdrop = 21;
  double againstControl = 21;
  int backdropBand = 1000;  // device pixels
  int controlBand = 1000;
};

inline RingSeparation ringSeparation(const QImage &window, const QRectF &box, double outside = 12,
                                     double inside = 8) {
  const double scale = window.devicePixelRatio();
  RingSeparation worst;
  const int y = static_cast<int>(box.center().y() * scale);
  for (const int side : {-1, 1}) {
    const double edge = side < 0 ? box.left() : box.right();
    std::vector<QColor> s;
    for (double x = edge + side * outside; side < 0 ? x <= edge + inside : x >= edge - inside;
         x -= side / scale) {
      const QPoint p(static_cast<int>(x * scale), y);
      s.push_back(window.rect().contains(p) ? QColor(window.pixel(p)) : QColor(Qt::black));
    }
    const int n = static_cast<int>(s.size());
    const QColor backdrop = s.front();
    const QColor control = s.back();
    // A run of at least 3:1 against `base`, starting at the first pixel that
    // differs from it seen from `from` going `step`; an edge pixel that is
    // only partly covered is skipped.
    const auto band = [&](const QColor &base, int from, int step, int &start) {
      int i = from;
      while (i >= 0 && i < n && contrastRatio(s[static_cast<std::size_t>(i)], base) < 1.5) i += step;
      start = i;
      if (i >= 0 && i < n && contrastRatio(s[static_cast<std::size_t>(i)], base) < 3) i += step;
      double least = 21;
      int length = 0;
      for (; i >= 0 && i < n && contrastRatio(s[static_cast<std::size_t>(i)], base) >= 3; i += step, ++length)
        least = std::min(least, contrastRatio(s[static_cast<std::size_t>(i)], base));
      return std::pair{length > 0 ? least : 1.0, length};
    };
    int outerStart = 0;
    int innerStart = 0;
    const auto [outerContrast, outerLength] = band(backdrop, 0, 1, outerStart);
    auto [innerContrast, innerLength] = band(control, n - 1, -1, innerStart);
    // What stands out from the control only beyond the ring is the backdrop.
    if (innerStart < outerStart) {
      innerContrast = 1.0;
      innerLength = 0;
    }
    worst.againstBackdrop = std::min(worst.againstBackdrop, outerContrast);
    worst.againstControl = std::min(worst.againstControl, innerContrast);
    worst.backdropBand = std::min(worst.backdropBand, outerLength);
    worst.controlBand = std::min(worst.controlBand, innerLength);
  }
  return worst;
}

}  // namespace solvane::test
