#pragma once

#include "data/meta/channel_meta.h"

#include <QString>

namespace solvane {

// The name of a language code for an interface language ("en", "he", "ar",
// "ru"): the built-in name, else the metadata's name, else the code.
[[nodiscard]] QString languageLabel(const QString &uiLanguage, const QString &code, const ChannelMeta &meta);

// The flag and name of a country code; the code itself when nothing knows it.
[[nodiscard]] QString countryLabel(const QString &uiLanguage, const QString &code, const ChannelMeta &meta);

}  // namespace solvane
