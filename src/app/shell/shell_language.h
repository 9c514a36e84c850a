#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "l10n/app_localizations.h"

class QQmlEngine;
class QJSEngine;

namespace solvane {

// The interface language as the QML shell sees it: the language, its
// direction and its texts. Follows the `locale` setting once the program
// feeds it (setLocaleSetting); until then the device languages.

class ShellLanguage : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString code READ code NOTIFY languageChanged)
  Q_PROPERTY(bool rtl READ rtl NOTIFY languageChanged)
  // The application title in the current language.
  Q_PROPERTY(QString title READ title NOTIFY languageChanged)

 public:
  // Not default-constructible, so QML uses create() and shares the instance.
  explicit ShellLanguage(QObject *parent);

  static ShellLanguage *instance();
  static ShellLanguage *create(QQmlEngine *, QJSEngine *);

  [[nodiscard]] QString code() const { return languageCode(_language); }
  [[nodiscard]] bool rtl() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] Language language() const { return _language; }

  // A message of the current language; the QML bindings that call it are
  // re-evaluated on a language change because they also read `code`.
  Q_INVOKABLE QString text(const QString &key) const;

  // The `locale` setting: a language code, or none to follow the device.
  void setLocaleSetting(const std::optional<QString> &code);
  // Forces a language (the screenshot tool and tests).
  Q_INVOKABLE void setLanguageCode(const QString &code);

 signals:
  void languageChanged();

 private:
  void setLanguage(Language language);

  Language _language;
};

}  // namespace solvane
