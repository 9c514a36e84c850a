#pragma once

// The outside streaming services of the home tab's apps row: fixed records,
// opened in the user's browser. Nothing about them is configured or stored.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <functional>

namespace solvane {

struct ExternalApp {
  const char *name;     // the same in every language
  std::uint32_t color;  // brand colour, ARGB
  const char *url;
};

// In the order the row shows them. The one place their addresses live.
inline constexpr std::array<ExternalApp, 4> kExternalApps{{
    {"Netflix", 0xFF8B1A1Au, "https://www.netflix.com/browse"},
    {"YouTube", 0xFF7A1F1Fu, "https://www.youtube.com/"},
    {"Disney+", 0xFF14306Bu, "https://www.disneyplus.com/"},
    {"Prime Video", 0xFF0F4C6Bu, "https://www.primevideo.com/"},
}};

class ExternalApps : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // {name, color, darkColor (the brand colour 60 % towards black)} per service.
  Q_PROPERTY(QVariantList apps READ apps CONSTANT)

 public:
  explicit ExternalApps(QObject *parent = nullptr) : QObject(parent) {}

  [[nodiscard]] static QVariantList apps();
  // Opens the service's address in the default browser; the answer of the
  // platform is not used. Out-of-range indexes do nothing.
  Q_INVOKABLE static void open(int index);

  // Replaces the browser launch (tests); null restores it.
  static void setLauncher(std::function<void(const QUrl &)> launcher);
};

}  // namespace solvane
