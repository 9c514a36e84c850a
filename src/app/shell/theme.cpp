#include "app/shell/theme.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>

namespace solvane {
namespace {

constexpr auto kFamily = "Rubik";
constexpr auto kArabicFamily = "NotoSansArabic";
// Flags and the adults mark: the text families have no such glyphs.
constexpr auto kEmojiFamily = "Noto Color Emoji";

// The theme's families are application assets; where they are not installed
// the Debian Noto families of the same scripts stand in under the same names.
void registerFontSubstitutes() {
  const QStringList families = QFontDatabase::families();
  if (!families.contains(QLatin1String(kFamily))) {
    QFont::insertSubstitutions(QLatin1String(kFamily),
                               {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Hebrew"),
                                QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
  }
  if (!families.contains(QLatin1String(kArabicFamily))) {
    QFont::insertSubstitution(QLatin1String(kArabicFamily), QStringLiteral("Noto Sans Arabic"));
  }
  QFont::insertSubstitution(QLatin1String(kFamily), QLatin1String(kEmojiFamily));
}

QFont makeFont(int pixelSize, int weight) {
  QFont font;
  font.setFamilies({QLatin1String(kFamily), QLatin1String(kArabicFamily)});
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// Quick Controls read the style once, before the first QML file that imports
// them is loaded; the application object is the earliest point we get.
void setUpStyle() {
  QQuickStyle::setStyle(QStringLiteral("Material"));
  qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(setUpStyle)

Theme::Theme(QObject *parent) : QObject(parent) {
  navigationIndicator = primary;
  navigationIndicator.setAlphaF(0.18f);
  fontFamily = QLatin1String(kFamily);
  titleFont = makeFont(22, 700);
  headlineFont = makeFont(28, 600);
  titleMediumFont = makeFont(16, 600);
  bodyFont = makeFont(14, 400);
  bodySmallFont = makeFont(12, 400);
  labelFont = makeFont(14, 500);
  labelSmallFont = makeFont(12, 500);
  applyApplicationFont();
}

void Theme::applyApplicationFont() {
  registerFontSubstitutes();
  QFont font = QGuiApplication::font();
  font.setFamilies({QLatin1String(kFamily), QLatin1String(kArabicFamily)});
  QGuiApplication::setFont(font);
}

}  // namespace solvane
