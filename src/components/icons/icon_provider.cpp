/*
 * Serves tinted SVG icons to QML through an image provider. Icons::create registers the provider
 * with the engine, and Icons::url builds addresses that carry the icon name as path and the colour
 * as query. requestImage takes such an address apart, has tinted write the colour into the SVG
 * text, and renders the result at the requested size.
 */
#include "components/icons/icon_provider.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrlQuery>

namespace solvane {
namespace {

constexpr QLatin1StringView kProviderId("icon");
constexpr int kDefaultSize = 48;

}  // namespace

IconImageProvider::IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QByteArray IconImageProvider::tinted(const QString &name, const QColor &color) {
  // Names are file names of our own resource: nothing else may be reached.
  static const QRegularExpression valid(QStringLiteral("^[a-z0-9_]+$"));
  if (!valid.match(name).hasMatch() || !color.isValid()) return {};
  QFile file(QStringLiteral(":/solvane/icons/%1.svg").arg(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray svg = file.readAll();
  svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  // The six-digit colour above carries no alpha, so translucency goes on the root element: alpha
  // 128 becomes opacity 0.502.
  if (color.alpha() < 255) {
    svg.replace("<svg ", "<svg opacity='" + QByteArray::number(color.alphaF(), 'f', 3) + "' ");
  }
  return svg;
}

QImage IconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
  // Without a question mark this is -1, for which left returns the whole id.
  const qsizetype mark = id.indexOf(u'?');
  const QString name = id.left(mark);
  // No query means white. A query lacking a colour gives an invalid one, so tinted returns
  // nothing.
  const QColor color(
      mark < 0 ? QStringLiteral("white")
               : QUrlQuery(id.mid(mark + 1)).queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
  QByteArray svg = tinted(name, color);
  if (svg.isEmpty()) {
    qWarning("icon: no icon \"%s\"", qPrintable(id));
    return {};
  }
  QBuffer buffer(&svg);
  QImageReader reader(&buffer, "svg");
  // Each side falls back on its own: a request of 32 by 0 gives 32 by 48.
  const QSize wanted(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSize,
                     requestedSize.height() > 0 ? requestedSize.height() : kDefaultSize);
  // Set before reading, so the vector image is rendered at this size rather than scaled
  // afterwards.
  reader.setScaledSize(wanted);
  QImage image = reader.read();
  if (size != nullptr) *size = image.size();
  return image;
}

Icons *Icons::create(QQmlEngine *engine, QJSEngine *) {
  // Registered once per engine, which takes ownership of the provider.
  if (engine->imageProvider(kProviderId) == nullptr)
    engine->addImageProvider(kProviderId, new IconImageProvider);
  return new Icons(nullptr);
}

QUrl Icons::url(const QString &name, const QColor &color) const {
  QUrl url;
  url.setScheme(QStringLiteral("image"));
  url.setHost(kProviderId);
  url.setPath(u'/' + name);
  QUrlQuery query;
  // A bare # would begin the URL's fragment and cut the colour off. It is written as %23, and
  // requestImage decodes it again.
  query.addQueryItem(QStringLiteral("color"),
                     color.name(QColor::HexArgb).replace(u'#', QStringLiteral("%23")));
  url.setQuery(query);
  return url;
}

}  // namespace solvane
