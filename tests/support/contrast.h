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
// the inner end. Between the first pixel that differs from the backdrop and
// the control, the ring needs a band that stands out from the backdrop and
// one that stands out from the control (one band may be both); the backdrop
// showing between ring and control counts for the control. The worse side
// counts.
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
    // The first pixel, seen from the outer end, that differs from the
    // backdrop: the ring starts there.
    int ringStart = 0;
    while (ringStart < n && contrastRatio(s[static_cast<std::size_t>(ringStart)], backdrop) < 1.5)
      ++ringStart;
    // The first run of 2 pixels or more at 3:1 or more against `base`, seen
    // from `from` going `step`, within the ring; its least contrast and
    // length (none: 1 and 0).
    const auto band = [&](const QColor &base, int from, int step) {
      int best = 0;
      double least = 1.0;
      for (int i = from; i >= ringStart && i < n; i += step) {
        int length = 0;
        double low = 21;
        for (int k = i; k >= ringStart && k < n; k += step, ++length) {
          const double c = contrastRatio(s[static_cast<std::size_t>(k)], base);
          if (c < 3) break;
          low = std::min(low, c);
        }
        if (length >= 2) return std::pair{low, length};
        if (length > best) {
          best = length;
          least = low;
        }
      }
      return std::pair{least, best};
    };
    const auto [outerContrast, outerLength] = band(backdrop, ringStart, 1);
    const auto [innerContrast, innerLength] = band(control, n - 1, -1);
    worst.againstBackdrop = std::min(worst.againstBackdrop, outerContrast);
    worst.againstControl = std::min(worst.againstControl, innerContrast);
    worst.backdropBand = std::min(worst.backdropBand, outerLength);
    worst.controlBand = std::min(worst.controlBand, innerLength);
  }
  return worst;
}

}  // namespace solvane::test
