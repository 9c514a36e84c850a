/*
 * Supplies the home tab's service records to QML and opens the one chosen by index. Opening goes
 * through a replaceable launcher, with the desktop's default browser used when none is set.
 */
#include "features/home/external_apps.h"

#include <QColor>
#include <QDesktopServices>
#include <QVariantMap>

namespace solvane {

namespace {

std::function<void(const QUrl &)> &launcher() {
  static std::function<void(const QUrl &)> f;
  return f;
}

// Scales each colour channel by 1 - share and keeps alpha: with a share of 0.6, a channel of 200
// becomes 80.
QColor towardsBlack(QColor c, double share) {
  return QColor::fromRgbF(static_cast<float>(c.redF() * (1 - share)),
                          static_cast<float>(c.greenF() * (1 - share)),
                          static_cast<float>(c.blueF() * (1 - share)), c.alphaF());
}

}  // namespace

QVariantList ExternalApps::apps() {
  QVariantList out;
  for (const ExternalApp &app : kExternalApps) {
    const QColor color = QColor::fromRgba(app.color);
    out.append(QVariantMap{
        {"name", QString::fromUtf8(app.name)}, {"color", color}, {"darkColor", towardsBlack(color, 0.6)}});
  }
  return out;
}

void ExternalApps::open(int index) {
  if (index < 0 || index >= static_cast<int>(kExternalApps.size())) return;
  const QUrl url(QString::fromUtf8(kExternalApps[static_cast<std::size_t>(index)].url));
  // An empty function tests as false, so passing null to setLauncher() brings back the browser.
  if (launcher()) {
    launcher()(url);
  } else {
    (void)QDesktopServices::openUrl(url);
  }
}

void ExternalApps::setLauncher(std::function<void(const QUrl &)> f) { launcher() = std::move(f); }

}  // namespace solvane
