/*
 * Holds the colours, radii, fonts and layout values that QML reads through CONSTANT properties, so
 * bindings get no signal if C++ code changes a field later. Most values come from the member
 * initialisers; navigationIndicator, fontFamily and the fonts are filled in by the constructor,
 * which then installs the font families and palette for the whole application. Component colours
 * are literals of their own and do not follow an edited colour role, except navigationIndicator,
 * which is computed from primary.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>

#include "core/name_keys.h"

namespace solvane {

// The one dark theme of the application: colour roles, component colours and
// text styles. Constant for the life of the process; QML reads it as the
// singleton `Theme`.
class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  // Colour roles.
  Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
  Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
  Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
  Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
  Q_PROPERTY(QColor error MEMBER error CONSTANT)
  Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
  Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
  Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
  Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest CONSTANT)
  Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow CONSTANT)
  Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer CONSTANT)
  Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh CONSTANT)
  Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest CONSTANT)
  Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
  Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
  Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)

  // Components.
  Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
  Q_PROPERTY(QColor topBarBackground MEMBER topBarBackground CONSTANT)
  Q_PROPERTY(QColor topBarTitle MEMBER topBarTitle CONSTANT)
  Q_PROPERTY(QColor navigationBackground MEMBER navigationBackground CONSTANT)
  Q_PROPERTY(QColor navigationIndicator MEMBER navigationIndicator CONSTANT)
  Q_PROPERTY(QColor navigationIcon MEMBER navigationIcon CONSTANT)
  Q_PROPERTY(QColor navigationIconSelected MEMBER navigationIconSelected CONSTANT)
  Q_PROPERTY(QColor cardColor MEMBER cardColor CONSTANT)
  Q_PROPERTY(qreal cardRadius MEMBER cardRadius CONSTANT)
  Q_PROPERTY(QColor textFieldFill MEMBER textFieldFill CONSTANT)
  Q_PROPERTY(qreal textFieldRadius MEMBER textFieldRadius CONSTANT)
  Q_PROPERTY(QColor chipBackground MEMBER chipBackground CONSTANT)
  Q_PROPERTY(QColor chipSelected MEMBER chipSelected CONSTANT)
  Q_PROPERTY(QColor chipLabel MEMBER chipLabel CONSTANT)
  Q_PROPERTY(QColor chipLabelSelected MEMBER chipLabelSelected CONSTANT)
  Q_PROPERTY(QColor snackBarBackground MEMBER snackBarBackground CONSTANT)
  Q_PROPERTY(QColor snackBarText MEMBER snackBarText CONSTANT)
  Q_PROPERTY(QColor dialogBackground MEMBER dialogBackground CONSTANT)
  Q_PROPERTY(QColor sheetBackground MEMBER sheetBackground CONSTANT)
  Q_PROPERTY(QColor focusFrame MEMBER focusFrame CONSTANT)
  Q_PROPERTY(QColor focusFrameInner MEMBER focusFrameInner CONSTANT)

  // Type.
  Q_PROPERTY(QString fontFamily MEMBER fontFamily CONSTANT)
  Q_PROPERTY(QFont titleFont MEMBER titleFont CONSTANT)
  Q_PROPERTY(QFont headlineFont MEMBER headlineFont CONSTANT)
  Q_PROPERTY(QFont titleMediumFont MEMBER titleMediumFont CONSTANT)
  Q_PROPERTY(QFont bodyFont MEMBER bodyFont CONSTANT)
  Q_PROPERTY(QFont bodySmallFont MEMBER bodySmallFont CONSTANT)
  Q_PROPERTY(QFont labelFont MEMBER labelFont CONSTANT)
  Q_PROPERTY(QFont labelSmallFont MEMBER labelSmallFont CONSTANT)

  // Layout.
  Q_PROPERTY(qreal wideBreakpoint MEMBER wideBreakpoint CONSTANT)
  Q_PROPERTY(int themeAnimationMs MEMBER themeAnimationMs CONSTANT)

 public:
  // The default argument makes the type default-constructible, so the QML engine can build the
  // singleton itself. Each construction also replaces the application font and palette.
  explicit Theme(QObject *parent = nullptr);

  // True for a width of at least 840 logical pixels: the side rail layout.
  Q_INVOKABLE static bool isWide(qreal width) { return solvane::isWide(width); }

  // Installs the theme's fonts as the application's default font. Called
  // once when the application object exists.
  static void applyApplicationFont();
  // Installs the theme's colours as the application palette, for the few
  // controls drawn from the palette rather than the style (the file dialog).
  void applyApplicationPalette() const;

  // The constructor of QColor that takes a QRgb ignores the top byte and makes the colour opaque.
  // A translucent colour therefore cannot be written as a literal here; it needs setAlphaF(), as
  // navigationIndicator gets.
  QColor primary{0xFF1FC7A8u};
  QColor onPrimary{0xFF00201Au};
  QColor secondary{0xFF1FC7A8u};
  QColor onSecondary{0xFF00201Au};
  QColor error{0xFFFF6B6Bu};
  QColor onError{0xFF000000u};
  QColor surface{0xFF0B0B0Fu};
  QColor onSurface{0xFFF2F2F5u};
  // The five container roles share three tones: Lowest equals surface, Low equals the plain
  // container, and High equals Highest. Neighbouring roles can thus show no edge between them.
  QColor surfaceContainerLowest{0xFF0B0B0Fu};
  QColor surfaceContainerLow{0xFF16161Du};
  QColor surfaceContainer{0xFF16161Du};
  QColor surfaceContainerHigh{0xFF20202Au};
  QColor surfaceContainerHighest{0xFF20202Au};
  QColor onSurfaceVariant{0xFFA0A0AEu};
  // Equal to outlineVariant, so the palette roles Light, Midlight and Mid, which are filled from
  // these two, come out the same.
  QColor outline{0xFF2C2C38u};
  QColor outlineVariant{0xFF2C2C38u};
  // Not the colour of pageBackground, which repeats surface (0B0B0F), so the two are not
  // interchangeable.
  QColor background{0xFF121212u};
  QColor onBackground{0xFFFFFFFFu};

  QColor pageBackground{0xFF0B0B0Fu};
  QColor topBarBackground{0xFF0B0B0Fu};
  QColor topBarTitle{0xFFF2F2F5u};
  QColor navigationBackground{0xFF16161Du};
  // An invalid colour until the constructor sets it to primary at 18 percent opacity. Over
  // navigationBackground that blends to about 183636: green, for example, is 22 + 0.18 * (199 -
  // 22), or about 54.
  QColor navigationIndicator;
  QColor navigationIcon{0xFFA0A0AEu};
  QColor navigationIconSelected{0xFF1FC7A8u};
  QColor cardColor{0xFF16161Du};
  qreal cardRadius = 12;
  QColor textFieldFill{0xFF20202Au};
  qreal textFieldRadius = 12;
  QColor chipBackground{0xFF16161Du};
  // Repeats primary, as chipLabelSelected repeats onPrimary. Change fill and label together: the
  // selected chip has dark text on a bright fill, the unselected one the reverse.
  QColor chipSelected{0xFF1FC7A8u};
  QColor chipLabel{0xFFF2F2F5u};
  QColor chipLabelSelected{0xFF00201Au};
  QColor snackBarBackground{0xFF20202Au};
  QColor snackBarText{0xFFF2F2F5u};
  // The same tone as sheetBackground and cardColor, so a card on a dialog or sheet does not stand
  // out by its fill alone.
  QColor dialogBackground{0xFF16161Du};
  QColor sheetBackground{0xFF16161Du};
  QColor focusFrame{0xFF1FC7A8u};
  // The line inside the focus frame that parts it from a teal card.
  QColor focusFrameInner{0xFF0B0B0Fu};

  // Just the first family name. The QFont members also list the Arabic family, so text styled with
  // this name alone depends on font substitution and fallback for Arabic.
  QString fontFamily;
  // This and the fonts below are default fonts until the constructor assigns them, with sizes in
  // pixels rather than points.
  QFont titleFont;
  QFont headlineFont;
  QFont titleMediumFont;
  QFont bodyFont;
  QFont bodySmallFont;
  QFont labelFont;
  QFont labelSmallFont;

  // isWide() does not read this field but calls the free function of the same name, so a new
  // breakpoint has to be set in both places.
  qreal wideBreakpoint = 840;
  int themeAnimationMs = 200;
};

}  // namespace solvane
