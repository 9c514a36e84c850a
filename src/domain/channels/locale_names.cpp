/*
 * Finds the display name of a language or country code by trying sources in turn: the built-in
 * tables, then the ChannelMeta passed in, then the code itself. Language names are built in for
 * Hebrew, Arabic and Russian, country names for Hebrew only, so other interface languages depend
 * on the metadata. Both tables stay constant once built, and the functions keep no other state.
 * Codes are matched exactly, with no trimming or change of case.
 */
#include "domain/channels/locale_names.h"

#include <QHash>

namespace solvane {

namespace {

// One column per interface language, filled by position in the table below, so the fields must
// stay in the order he, ar, ru; swapped names would still compile. The pointers refer to string
// literals, which live as long as the program.
struct LanguageNames {
  const char16_t *he;
  const char16_t *ar;
  const char16_t *ru;
};

// Each row needs all three names: one left out would be a null pointer, and languageLabel returns
// the column without trying the metadata.
const QHash<QString, LanguageNames> &languageNames() {
  static const QHash<QString, LanguageNames> table{
      {"heb", {u"עברית", u"العبرية", u"Иврит"}},
      {"eng", {u"אנגלית", u"الإنجليزية", u"Английский"}},
      {"ara", {u"ערבית", u"العربية", u"Арабский"}},
      {"rus", {u"רוסית", u"الروسية", u"Русский"}},
      {"fra", {u"צרפתית", u"الفرنسية", u"Французский"}},
      {"spa", {u"ספרדית", u"الإسبانية", u"Испанский"}},
      {"deu", {u"גרמנית", u"الألمانية", u"Немецкий"}},
      {"ita", {u"איטלקית", u"الإيطالية", u"Итальянский"}},
      {"tur", {u"טורקית", u"التركية", u"Турецкий"}},
      {"por", {u"פורטוגזית", u"البرتغالية", u"Португальский"}},
      {"fas", {u"פרסית", u"الفارسية", u"Персидский"}},
      {"ukr", {u"אוקראינית", u"الأوكرانية", u"Украинский"}},
      {"pol", {u"פולנית", u"البولندية", u"Польский"}},
      {"ron", {u"רומנית", u"الرومانية", u"Румынский"}},
      {"nld", {u"הולנדית", u"الهولندية", u"Нидерландский"}},
      {"ell", {u"יוונית", u"اليونانية", u"Греческий"}},
      {"hin", {u"הינדי", u"الهندية", u"Хинди"}},
      {"zho", {u"סינית", u"الصينية", u"Китайский"}},
      {"jpn", {u"יפנית", u"اليابانية", u"Японский"}},
      {"kor", {u"קוריאנית", u"الكورية", u"Корейский"}},
      {"amh", {u"אמהרית", u"الأمهرية", u"Амхарский"}},
      {"yid", {u"יידיש", u"اليديشية", u"Идиш"}},
      {"hun", {u"הונגרית", u"المجرية", u"Венгерский"}},
      {"urd", {u"אורדו", u"الأردية", u"Урду"}},
      {"ind", {u"אינדונזית", u"الإندونيسية", u"Индонезийский"}},
      {"vie", {u"וייטנאמית", u"الفيتنامية", u"Вьетнамский"}},
      {"tha", {u"תאית", u"التايلاندية", u"Тайский"}},
      {"srp", {u"סרבית", u"الصربية", u"Сербский"}},
      {"hrv", {u"קרואטית", u"الكرواتية", u"Хорватский"}},
      {"bul", {u"בולגרית", u"البلغارية", u"Болгарский"}},
      {"ces", {u"צ'כית", u"التشيكية", u"Чешский"}},
      {"swe", {u"שוודית", u"السويدية", u"Шведский"}},
      {"kur", {u"כורדית", u"الكردية", u"Курдский"}},
      {"aze", {u"אזרית", u"الأذربيجانية", u"Азербайджанский"}},
      {"kat", {u"גאורגית", u"الجورجية", u"Грузинский"}},
  };
  return table;
}

// "GB" and "UK" carry the same name, so either code gets a label. For a code without a row,
// countryLabel goes on to the metadata.
const QHash<QString, QString> &hebrewCountries() {
  static const QHash<QString, QString> table{
      {"IL", u"ישראל"_qs},       {"US", u"ארצות הברית"_qs},
      {"GB", u"בריטניה"_qs},     {"UK", u"בריטניה"_qs},
      {"RU", u"רוסיה"_qs},       {"FR", u"צרפת"_qs},
      {"DE", u"גרמניה"_qs},      {"ES", u"ספרד"_qs},
      {"IT", u"איטליה"_qs},      {"TR", u"טורקיה"_qs},
      {"UA", u"אוקראינה"_qs},    {"CA", u"קנדה"_qs},
      {"AU", u"אוסטרליה"_qs},    {"IN", u"הודו"_qs},
      {"CN", u"סין"_qs},         {"JP", u"יפן"_qs},
      {"KR", u"דרום קוריאה"_qs}, {"BR", u"ברזיל"_qs},
      {"MX", u"מקסיקו"_qs},      {"AR", u"ארגנטינה"_qs},
      {"PT", u"פורטוגל"_qs},     {"NL", u"הולנד"_qs},
      {"BE", u"בלגיה"_qs},       {"CH", u"שווייץ"_qs},
      {"AT", u"אוסטריה"_qs},     {"PL", u"פולין"_qs},
      {"GR", u"יוון"_qs},        {"RO", u"רומניה"_qs},
      {"HU", u"הונגריה"_qs},     {"CZ", u"צ'כיה"_qs},
      {"SE", u"שוודיה"_qs},      {"NO", u"נורווגיה"_qs},
      {"DK", u"דנמרק"_qs},       {"FI", u"פינלנד"_qs},
      {"IE", u"אירלנד"_qs},      {"EG", u"מצרים"_qs},
      {"SA", u"ערב הסעודית"_qs}, {"AE", u"איחוד האמירויות"_qs},
      {"QA", u"קטר"_qs},         {"JO", u"ירדן"_qs},
      {"LB", u"לבנון"_qs},       {"PS", u"פלסטין"_qs},
      {"SY", u"סוריה"_qs},       {"IQ", u"עיראק"_qs},
      {"IR", u"איראן"_qs},       {"MA", u"מרוקו"_qs},
      {"DZ", u"אלג'יריה"_qs},    {"TN", u"תוניסיה"_qs},
      {"KW", u"כווית"_qs},       {"BH", u"בחריין"_qs},
      {"OM", u"עומאן"_qs},       {"YE", u"תימן"_qs},
      {"LY", u"לוב"_qs},         {"SD", u"סודאן"_qs},
      {"ET", u"אתיופיה"_qs},     {"ZA", u"דרום אפריקה"_qs},
      {"NG", u"ניגריה"_qs},      {"KE", u"קניה"_qs},
      {"BY", u"בלארוס"_qs},      {"KZ", u"קזחסטן"_qs},
      {"GE", u"גאורגיה"_qs},     {"AM", u"ארמניה"_qs},
      {"AZ", u"אזרבייג'ן"_qs},   {"RS", u"סרביה"_qs},
      {"HR", u"קרואטיה"_qs},     {"BG", u"בולגריה"_qs},
      {"CY", u"קפריסין"_qs},     {"ID", u"אינדונזיה"_qs},
      {"PK", u"פקיסטן"_qs},      {"TH", u"תאילנד"_qs},
      {"VN", u"וייטנאם"_qs},     {"PH", u"הפיליפינים"_qs},
      {"CL", u"צ'ילה"_qs},       {"CO", u"קולומביה"_qs},
      {"PE", u"פרו"_qs},         {"VE", u"ונצואלה"_qs},
  };
  return table;
}

}  // namespace

QString languageLabel(const QString &uiLanguage, const QString &code, const ChannelMeta &meta) {
  if (const auto it = languageNames().constFind(code); it != languageNames().constEnd()) {
    // A match returns here, ahead of the metadata. "en" matches none of the three, so "fra" in
    // English takes the metadata's name and, without one, stays "fra".
    if (uiLanguage == u"he") return QString::fromUtf16(it->he);
    if (uiLanguage == u"ar") return QString::fromUtf16(it->ar);
    if (uiLanguage == u"ru") return QString::fromUtf16(it->ru);
  }
  // An empty metadata name counts as missing, so a non-empty code does not end up with a blank
  // label.
  if (const auto it = meta.langNames.constFind(code); it != meta.langNames.constEnd() && !it->isEmpty()) {
    return *it;
  }
  return code;
}

QString countryLabel(const QString &uiLanguage, const QString &code, const ChannelMeta &meta) {
  const auto entry = meta.countries.constFind(code);
  const bool known = entry != meta.countries.constEnd();
  QString name;
  // value() gives an empty string for a code without a Hebrew name, and an empty name is what
  // sends the search on to the next step.
  if (uiLanguage == u"he") name = hebrewCountries().value(code);
  if (name.isEmpty() && known) name = entry->name;
  if (name.isEmpty()) name = code;
  // The flag is the metadata's whichever source gave the name: "FR" in Hebrew gets the built-in
  // name behind the metadata's flag. `entry` may be dereferenced only when `known`, since
  // otherwise it is the end iterator.
  if (known && !entry->flag.isEmpty()) return entry->flag + u' ' + name;
  return name;
}

}  // namespace solvane
