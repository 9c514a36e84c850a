/*
 * Checks the labels users see for category, language and country groups. Category names come from
 * the app's translations, while language and country names combine built-in tables with the
 * channel metadata and fall back to the bare code. Expected texts are written as UTF-16 literals
 * and converted by a small helper.
 */
#include "domain/channels/group_names.h"
#include "domain/channels/locale_names.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

QString u16(const char16_t *s) { return QString::fromUtf16(s); }

// Keys are matched without regard to case or outer blanks, and several spellings share one name,
// such as "Film" for Movies. An absent key means all channels and an empty one those without a
// category. A key with no translation comes back untouched, so " Reality " keeps its blanks.
TEST(GroupNames, CategoryNamesInFourLanguages) {
  struct Case {
    std::optional<QString> key;
    QString en, he, ar, ru;
  } cases[] = {
      {std::nullopt, "All", u16(u"הכול"), u16(u"الكل"), u16(u"Все")},
      {"", "Other", u16(u"ללא קבוצה"), u16(u"أخرى"), u16(u"Другое")},
      {" NEWS ", "News", u16(u"חדשות"), u16(u"أخبار"), u16(u"Новости")},
      {"Sport", "Sports", u16(u"ספורט"), u16(u"رياضة"), u16(u"Спорт")},
      {"XXX", u16(u"🔞 Adults"), u16(u"🔞 למבוגרים"), u16(u"🔞 للبالغين"), u16(u"🔞 Для взрослых")},
      {"children", "Kids", u16(u"ילדים"), u16(u"أطفال"), u16(u"Детские")},
      {"Film", "Movies", u16(u"סרטים"), u16(u"أفلام"), u16(u"Фильмы")},
      {"shop", "Shopping", u16(u"קניות"), u16(u"تسوق"), u16(u"Магазин")},
      {"Weather", "Weather", u16(u"מזג אוויר"), u16(u"الطقس"), u16(u"Погода")},
      {" Reality ", " Reality ", " Reality ", " Reality ", " Reality "},
  };
  for (const Case &c : cases) {
    const QString what = c.key.value_or("(absent)");
    EXPECT_EQ(groupDisplayName(AppLocalizations::forLanguage(Language::en), c.key), c.en)
        << what.toStdString();
    EXPECT_EQ(groupDisplayName(AppLocalizations::forLanguage(Language::he), c.key), c.he)
        << what.toStdString();
    EXPECT_EQ(groupDisplayName(AppLocalizations::forLanguage(Language::ar), c.key), c.ar)
        << what.toStdString();
    EXPECT_EQ(groupDisplayName(AppLocalizations::forLanguage(Language::ru), c.key), c.ru)
        << what.toStdString();
  }
}

// English takes the name from the metadata, other languages try their own table first, and the
// code itself is the last resort: "tlh" in Hebrew becomes "Klingon", "xyz" stays "xyz". A
// country's flag comes only from the metadata, so "GB" without metadata has a Hebrew name and no
// flag.
TEST(GroupNames, LanguageAndCountryLabels) {
  ChannelMeta meta;
  meta.langNames = {{"heb", "Hebrew"}, {"tlh", "Klingon"}};
  meta.countries = {{"IL", {"Israel", u16(u"🇮🇱")}}, {"ZZ", {"Zedland", ""}}};
  const ChannelMeta empty;
  // The labels are computed while this array is built, so both metadata objects must be filled
  // before it.
  struct Case {
    const char *what;
    QString label, expected;
  } cases[] = {
      {"table, Russian", languageLabel("ru", "heb", meta), u16(u"Иврит")},
      {"table, Arabic", languageLabel("ar", "eng", empty), u16(u"الإنجليزية")},
      {"English uses the metadata", languageLabel("en", "heb", meta), "Hebrew"},
      {"English without metadata", languageLabel("en", "heb", empty), "heb"},
      {"not in the table", languageLabel("he", "tlh", meta), "Klingon"},
      {"unknown code", languageLabel("ru", "xyz", meta), "xyz"},
      {"Hebrew country", countryLabel("he", "IL", meta), u16(u"🇮🇱 ישראל")},
      {"English country", countryLabel("en", "IL", meta), u16(u"🇮🇱 Israel")},
      {"Hebrew table without metadata", countryLabel("he", "GB", empty), u16(u"בריטניה")},
      {"no flag", countryLabel("ru", "ZZ", meta), "Zedland"},
      {"Hebrew, not in its table", countryLabel("he", "ZZ", meta), "Zedland"},
      {"unknown", countryLabel("he", "XX", meta), "XX"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.label, c.expected) << c.what;
}

}  // namespace
}  // namespace solvane
