#pragma once

// Reads which way up a window shows TestMedia::twoColour(): a 4:3 picture,
// red in its top half and blue in its bottom half, fitted inside a video
// item with its aspect ratio kept.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QString>

namespace solvane::test {

// "upright", "upside down", or the colours sampled while neither shows
// (no picture yet, a control over it).
inline QString twoColourOrientation(const QImage &window, const QQuickItem *video) {
  const QRectF item = video->mapRectToScene(QRectF(0, 0, video->width(), video->height()));
  QSizeF size(item.width(), item.width() * 3 / 4);
  if (size.height() > item.height()) size = QSizeF(item.height() * 4 / 3, item.height());
  QRectF picture(QPointF(), size);
  picture.moveCenter(item.center());
  const double scale = window.devicePixelRatio();
  // Three points across the middle of each half; each must be plainly one colour.
  const auto colourAt = [&](double fy) -> QString {
    QString seen;
    int red = 0;
    int blue = 0;
    for (const double fx : {0.35, 0.5, 0.65}) {
      const QPointF p(picture.left() + picture.width() * fx, picture.top() + picture.height() * fy);
      const QColor c = window.pixelColor((p * scale).toPoint());
      red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
      blue += c.blue() > 160 && c.red() < 90 && c.green() < 90;
      seen += c.name() + QLatin1Char(' ');
    }
    return red == 3 ? QStringLiteral("red") : blue == 3 ? QStringLiteral("blue") : seen.trimmed();
  };
  const QString top = colourAt(0.25);
  const QString bottom = colourAt(0.75);
  if (top == QLatin1String("red") && bottom == QLatin1String("blue")) return QStringLiteral("upright");
  if (top == QLatin1String("blue") && bottom == QLatin1String("red")) return QStringLiteral("upside down");
  return QStringLiteral("top: %1, bottom: %2").arg(top, bottom);
}

}  // namespace solvane::test
