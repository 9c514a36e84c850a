#pragma once

// The texts of the user interface in English, Hebrew, Arabic and Russian.
//
// Messages live in JSON files under l10n/messages/ (one file per area, all
// embedded in the library and loaded once). Each file is an object
//   "key": {"en": "...", "he": "...", "ar": "...", "ru": "..."}
// whose texts are ICU MessageFormat patterns: "{name}" inserts an argument,
// "{count, plural, one {# channel} other {# channels}}" picks a plural form by
// the language's CLDR rules ("zero", "one", "two", "few", "many", "other";
// a missing form falls back to "other"). Numbers are written with plain
// Western digits and no grouping in every language ("1500", never "1,500" or
// "١٥٠٠"). A lone apostrophe is literal ("Don't"); "''" also gives one.
// In Hebrew and Arabic every text argument (a name, a path, an address, a
// reason) is set between U+2068 and U+2069 (a first-strong isolate), so a
// Latin name keeps its own direction and cannot carry the sentence's
// punctuation, or the "/" that begins a path, to the other side.
//
//   const AppLocalizations &l = AppLocalizations::forLanguage(Language::he);
//   l.text("ok");                                   // a plain message
//   l.format("removedSource", {{"name", name}});    // with arguments
//   l.channelCount(5);                              // "5 ערוצים"
//
// Every message must exist in all four languages and parse as a pattern; a
// test checks every file. User-interface thread only (the table itself is
// immutable once loaded, but ICU formatters are cached lazily).

#include "core/error.h"
#include "core/file_failure.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <vector>

namespace solvane {

// The supported languages, in their order of preference for resolution.
enum class Language { ar, en, he, ru };

inline constexpr Language kSupportedLanguages[] = {Language::ar, Language::en, Language::he, Language::ru};
inline constexpr Language kFallbackLanguage = Language::he;

// "ar", "en", "he" or "ru".
[[nodiscard]] QString languageCode(Language language);

// The language part of a locale name ("iw_IL", "he-IL", "ru"), lower-cased,
// with replaced language subtags mapped to their current ones ("iw" -> "he",
// "in" -> "id", "ji" -> "yi", "jw" -> "jv", "mo" -> "ro"). Country, script and
// variant are dropped. Empty for an empty name.
[[nodiscard]] QString canonicalLanguageCode(const QString &locale);

// The supported language of a locale name, if any.
[[nodiscard]] std::optional<Language> supportedLanguage(const QString &locale);

// The first preferred locale whose language is supported, else Hebrew.
[[nodiscard]] Language resolveLocale(const QStringList &preferred);

// The interface language: the `locale` setting when set (resolved on its own,
// so an unsupported stored code gives Hebrew), else the device's preferred
// languages (QLocale::uiLanguages()), else Hebrew.
[[nodiscard]] Language interfaceLanguage(const std::optional<QString> &localeSetting,
                                         const QStringList &deviceLanguages);

class UnsupportedLocaleError : public Error {
 public:
  explicit UnsupportedLocaleError(const QString &code);
  void raise() const override { throw *this; }
  [[nodiscard]] UnsupportedLocaleError *clone() const override { return new UnsupportedLocaleError(*this); }
};

class AppLocalizations {
 public:
  AppLocalizations(const AppLocalizations &) = delete;
  AppLocalizations &operator=(const AppLocalizations &) = delete;
  virtual ~AppLocalizations() = default;

  // The process-wide object of a language; created on first use, never changes.
  [[nodiscard]] static const AppLocalizations &forLanguage(Language language);

  [[nodiscard]] Language language() const { return language_; }
  // The canonical locale name, the bare language code; plural rules use it.
  [[nodiscard]] QString localeName() const { return languageCode(language_); }
  [[nodiscard]] bool isRtl() const;

  [[nodiscard]] bool contains(const QString &key) const;
  // A message without arguments. An unknown key gives the key itself (and a
  // warning), so a missing text is visible but never fatal.
  [[nodiscard]] QString text(const QString &key) const;
  // A message with arguments: names to values (integers, floating point,
  // texts; anything else is converted to text).
  [[nodiscard]] QString format(const QString &key, const QVariantMap &args) const;
  // A text as format() embeds it: isolated in Hebrew and Arabic, unchanged
  // otherwise; for texts that a screen joins to a message itself.
  [[nodiscard]] QString embedded(const QString &text) const;
  // Why a file operation failed, as a reason for "filesWriteFailed" and the like.
  [[nodiscard]] QString fileFailureReason(FileFailure failure) const;

  // The three messages whose wording depends on a number ("count").
  [[nodiscard]] QString everyHours(int n) const;
  [[nodiscard]] QString linkCount(int n) const;
  [[nodiscard]] QString channelCount(int n) const;

 protected:
  explicit AppLocalizations(Language language) : language_(language) {}

 private:
  Language language_;
};

class AppLocalizationsAr final : public AppLocalizations {
 public:
  AppLocalizationsAr() : AppLocalizations(Language::ar) {}
};
class AppLocalizationsEn final : public AppLocalizations {
 public:
  AppLocalizationsEn() : AppLocalizations(Language::en) {}
};
class AppLocalizationsHe final : public AppLocalizations {
 public:
  AppLocalizationsHe() : AppLocalizations(Language::he) {}
};
class AppLocalizationsRu final : public AppLocalizations {
 public:
  AppLocalizationsRu() : AppLocalizations(Language::ru) {}
};

// The object for a canonical language code; fails with UnsupportedLocaleError
// for any code but "ar", "en", "he" and "ru".
[[nodiscard]] const AppLocalizations &lookupAppLocalizations(const QString &code);

namespace l10n {

// One loaded message: its texts by language code.
struct MessageEntry {
  QString key;
  QString file;  // the message file it came from, for diagnostics
  QString ar, en, he, ru;
};

// Every message of every embedded file, in file then key order; problems met
// while loading (unreadable file, duplicate key, a text that is not a string)
// and unknown language fields are listed in `loadProblems`.
struct MessageTable {
  std::vector<MessageEntry> entries;
  QStringList loadProblems;
};
[[nodiscard]] const MessageTable &messageTable();

// Checks one pattern with ICU for a language; an empty result means it parses.
[[nodiscard]] QString patternProblem(const QString &pattern, Language language);

// The names of the arguments a pattern reads, sorted, each once.
[[nodiscard]] QStringList argumentNames(const QString &pattern);

}  // namespace l10n
}  // namespace solvane
