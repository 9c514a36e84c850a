/*
 * Builds the theme's derived values and pushes its look into application-wide Qt state. Creating
 * the application object runs setUpStyle(), which picks the controls style; constructing a Theme
 * later fills the fonts and the indicator colour, then installs the default font and the palette.
 * Both installs go through QGuiApplication statics, so a Theme must be constructed after the
 * application object.
 */
#include "components/theme.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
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
  // The Arabic family comes second, so it serves the characters that the first lacks.
  font.setFamilies({QLatin1String(kFamily), QLatin1String(kArabicFamily)});
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// Quick Controls read the style once, before the first QML file that imports
// them is loaded; the application object is the earliest point we get.
void setUpStyle() {
  QQuickStyle::setStyle(QStringLiteral("Material"));
  // Overwrites a value already set in the environment, so the user's setting cannot turn the
  // controls light.
  qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(setUpStyle)

Theme::Theme(QObject *parent) : QObject(parent) {
  // The member initialisers have run by now, so primary is set. An alpha of 0.18 is about 46 of
  // 255.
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
  applyApplicationPalette();
}

void Theme::applyApplicationPalette() const {
  QPalette palette;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, surfaceContainerHigh);
    palette.setColor(group, QPalette::WindowText, onSurface);
    palette.setColor(group, QPalette::Base, surfaceContainer);
    palette.setColor(group, QPalette::AlternateBase, surfaceContainerHigh);
    palette.setColor(group, QPalette::Text, onSurface);
    palette.setColor(group, QPalette::PlaceholderText, onSurfaceVariant);
    palette.setColor(group, QPalette::Button, surfaceContainerHighest);
    palette.setColor(group, QPalette::ButtonText, onSurface);
    palette.setColor(group, QPalette::BrightText, onSurface);
    palette.setColor(group, QPalette::Highlight, primary);
    palette.setColor(group, QPalette::HighlightedText, onPrimary);
    palette.setColor(group, QPalette::ToolTipBase, surfaceContainerHighest);
    palette.setColor(group, QPalette::ToolTipText, onSurface);
    palette.setColor(group, QPalette::Light, outlineVariant);
    palette.setColor(group, QPalette::Midlight, outlineVariant);
    palette.setColor(group, QPalette::Mid, outline);
    palette.setColor(group, QPalette::Dark, surface);
    palette.setColor(group, QPalette::Shadow, QColor(Qt::black));
    palette.setColor(group, QPalette::Link, primary);
  }
  // Must follow the loop, which gives the disabled group the same bright text as the others; run
  // earlier, these three dimmer colours would be overwritten.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, onSurfaceVariant);
  QGuiApplication::setPalette(palette);
}

void Theme::applyApplicationFont() {
  registerFontSubstitutes();
  // Starts from the current default font, so its size and weight stay and just the families
  // change.
  QFont font = QGuiApplication::font();
  font.setFamilies({QLatin1String(kFamily), QLatin1String(kArabicFamily)});
  QGuiApplication::setFont(font);
}

}  // namespace solvane
