#include "components/l10n_bridge.h"

#include "domain/settings/language.h"

#include <QLocale>
#include <QQmlEngine>

namespace solvane {

L10n::L10n(ProviderScope *scope, QObject *parent)
    : QObject(parent), language_(resolveLocale(QLocale::system().uiLanguages())) {
  if (!scope) return;
  language_ = scope->read(interfaceLanguageProvider);
  subscription_ = scope->listen(interfaceLanguageProvider, [this](const auto &, Language next) {
    if (next == language_) return;
    language_ = next;
    emit languageChanged();
  });
}

QString L10nTr::text(const QString &key) const { return owner_.localizations().text(key); }
QString L10nTr::format(const QString &key, const QVariantMap &args) const {
  return owner_.localizations().format(key, args);
}
QString L10nTr::everyHours(int n) const { return owner_.localizations().everyHours(n); }
QString L10nTr::linkCount(int n) const { return owner_.localizations().linkCount(n); }
QString L10nTr::channelCount(int n) const { return owner_.localizations().channelCount(n); }
QString L10nTr::embedded(const QString &text) const { return owner_.localizations().embedded(text); }

L10n *L10n::create(QQmlEngine *, QJSEngine *) {
  static L10n *instance = new L10n(ProviderScope::root());
  QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
  return instance;
}

}  // namespace solvane
