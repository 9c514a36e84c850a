/*
 * Holds one Language value and answers the text, title and direction queries from it. Both public
 * setters end in setLanguage, which alone changes the value after construction.
 */
#include "app/shell/shell_language.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>

namespace solvane {

ShellLanguage::ShellLanguage(QObject *parent)
    : QObject(parent), _language(interfaceLanguage(std::nullopt, QLocale::system().uiLanguages())) {}

ShellLanguage *ShellLanguage::instance() {
  static auto *language = new ShellLanguage(nullptr);
  return language;
}

ShellLanguage *ShellLanguage::create(QQmlEngine *, QJSEngine *) {
  auto *language = instance();
  // The engine would otherwise own the object create() returns and delete it, leaving instance()
  // with a dangling pointer.
  QQmlEngine::setObjectOwnership(language, QQmlEngine::CppOwnership);
  return language;
}

bool ShellLanguage::rtl() const { return AppLocalizations::forLanguage(_language).isRtl(); }

QString ShellLanguage::title() const { return text(QStringLiteral("appTitle")); }

QString ShellLanguage::text(const QString &key) const {
  return AppLocalizations::forLanguage(_language).text(key);
}

void ShellLanguage::setLocaleSetting(const std::optional<QString> &code) {
  setLanguage(interfaceLanguage(code, QLocale::system().uiLanguages()));
}

void ShellLanguage::setLanguageCode(const QString &code) { setLocaleSetting(code); }

void ShellLanguage::setLanguage(Language language) {
  if (language == _language) return;
  _language = language;
  // Set before the signal, so that bindings re-evaluated by languageChanged already find the new
  // layout direction.
  QGuiApplication::setLayoutDirection(rtl() ? Qt::RightToLeft : Qt::LeftToRight);
  emit languageChanged();
}

}  // namespace solvane
