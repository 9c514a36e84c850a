#pragma once

#include "app/providers/provider.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace solvane {

// The texts of the interface language for QML:
//   L10n.text("key"), L10n.format("key", {name: n}), L10n.channelCount(n).
// Follows the interface language of the root provider scope (the `locale`
// setting, else the device); without a root scope, the device languages.
// Invokable calls do not make binding dependencies: a binding that must
// follow a language change while the screen stays also reads `language`.
class L10n : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)
  Q_PROPERTY(bool rtl READ rtl NOTIFY languageChanged)

 public:
  explicit L10n(ProviderScope *scope, QObject *parent = nullptr);

  static L10n *create(QQmlEngine *, QJSEngine *);

  [[nodiscard]] QString language() const { return localizations().localeName(); }
  [[nodiscard]] bool rtl() const { return localizations().isRtl(); }
  [[nodiscard]] const AppLocalizations &localizations() const {
    return AppLocalizations::forLanguage(language_);
  }

  Q_INVOKABLE QString text(const QString &key) const { return localizations().text(key); }
  Q_INVOKABLE QString format(const QString &key, const QVariantMap &args) const {
    return localizations().format(key, args);
  }
  Q_INVOKABLE QString everyHours(int n) const { return localizations().everyHours(n); }
  Q_INVOKABLE QString linkCount(int n) const { return localizations().linkCount(n); }
  Q_INVOKABLE QString channelCount(int n) const { return localizations().channelCount(n); }

 signals:
  void languageChanged();

 private:
  Language language_;
  Subscription subscription_;
};

}  // namespace solvane
