/*
 * Derives a channel's replacement initials and colours from its name alone, so equal names look
 * alike.
 */
#include "components/channel_tiles.h"

#include "core/name_keys.h"

namespace solvane {

QString ChannelTiles::initials(const QString &name) { return channelInitials(name); }

QColor ChannelTiles::color(const QString &name) { return QColor::fromRgba(colorForName(name)); }

QColor ChannelTiles::darkColor(const QString &name) {
  // Scales each component by 0.55, so 200 becomes 110; the result is opaque.
  const QColor c = color(name);
  return QColor::fromRgbF(c.redF() * 0.55f, c.greenF() * 0.55f, c.blueF() * 0.55f);
}

}  // namespace solvane
