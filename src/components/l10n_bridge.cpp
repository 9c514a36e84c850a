/*
 * Keeps one current language in step with a provider scope and looks up every text in the
 * localizations of that language. A change in the scope runs the subscription's callback, which
 * stores the language and then signals it, so that QML bindings read their texts again. The text
 * object stores no language, only a reference to its owner.
 */
#include "components/l10n_bridge.h"

#include "domain/settings/language.h"

#include <QLocale>
#include <QQmlEngine>

namespace solvane {

L10n::L10n(ProviderScope *scope, QObject *parent)
    : QObject(parent), language_(resolveLocale(QLocale::system().uiLanguages())) {
  follow(scope);
}

void L10n::follow(ProviderScope *scope) {
  subscription_ = {};
  const Language now =
      scope ? scope->read(interfaceLanguageProvider) : resolveLocale(QLocale::system().uiLanguages());
  if (scope) {
    subscription_ = scope->listen(interfaceLanguageProvider, [this](const auto &, Language next) {
      if (next == language_) return;
      language_ = next;
      emit languageChanged();
    });
  }
  // The language is stored before the signal, since bindings read it again while the signal is
  // being emitted.
  if (now == language_) return;
  language_ = now;
  emit languageChanged();
}

QString L10nTr::text(const QString &key) const { return owner_.localizations().text(key); }
QString L10nTr::format(const QString &key, const QVariantMap &args) const {
  return owner_.localizations().format(key, args);
}
QString L10nTr::everyHours(int n) const { return owner_.localizations().everyHours(n); }
QString L10nTr::linkCount(int n) const { return owner_.localizations().linkCount(n); }
QString L10nTr::channelCount(int n) const { return owner_.localizations().channelCount(n); }
QString L10nTr::embedded(const QString &text) const { return owner_.localizations().embedded(text); }

L10n *L10n::create(QQmlEngine *engine, QJSEngine *) {
  static L10n *instance = new L10n(ProviderScope::root());
  // Each engine (a test's next window) follows the root scope of its time,
  // not the one of the first.
  if (engine) instance->follow(ProviderScope::root());
  // One instance serves all engines, so none of them may delete it when it is destroyed.
  QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
  return instance;
}

}  // namespace solvane
