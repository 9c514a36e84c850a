#pragma once

// The interface language as providers: the `locale` setting when set, else
// the device's preferred languages, else Hebrew.

#include "domain/providers/provider.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace solvane {

// The device's preferred languages (QLocale::uiLanguages of the system
// locale); tests override it.
extern const Provider<QStringList> deviceLanguagesProvider;
extern const Provider<Language> interfaceLanguageProvider;
// The localisation object of the interface language (process-wide objects).
extern const Provider<const AppLocalizations *> localizationsProvider;

}  // namespace solvane
