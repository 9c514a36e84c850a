/*
 * Chains providers from the stored locale and the device's languages to the interface language,
 * and from there to its texts. Each step watches the one before, so a changed setting or an
 * overridden device list reaches the localisation object without further calls.
 */
#include "domain/settings/language.h"

#include "domain/settings/settings.h"

#include <QLocale>

namespace solvane {

const Provider<QStringList> deviceLanguagesProvider("deviceLanguagesProvider",
                                                    [](Ref &) { return QLocale::system().uiLanguages(); });

const Provider<Language> interfaceLanguageProvider("interfaceLanguageProvider", [](Ref &ref) {
  const auto setting = ref.watch(localeProvider);
  return interfaceLanguage(*setting, *ref.watch(deviceLanguagesProvider));
});

const Provider<const AppLocalizations *> localizationsProvider("localizationsProvider", [](Ref &ref) {
  return &AppLocalizations::forLanguage(ref.watch(interfaceLanguageProvider));
});

}  // namespace solvane
