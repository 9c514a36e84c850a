/*
 * Checks the interface texts from the table of patterns up to the finished sentences. The first
 * tests go through the loaded table as a whole: each pattern must be present, parse, and read the
 * same arguments in the four languages. The next ones follow a language choice from the stored
 * setting and the device's list to one supported language. The rest format real messages through
 * AppLocalizations and compare them with complete expected sentences, which covers plural forms,
 * plain digits and the isolates around embedded text. The tests share the loaded table and do not
 * change it, so their order does not matter.
 */
#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace solvane {
namespace {

// Goes through the table itself rather than a list of keys, so a message added later is covered
// without touching this test.
TEST(MessageTable, EveryMessageHasFourLanguagesAndParses) {
  const l10n::MessageTable &table = l10n::messageTable();
  EXPECT_TRUE(table.loadProblems.isEmpty()) << table.loadProblems.join(QLatin1Char('\n')).toStdString();
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(table.entries.empty());
  for (const l10n::MessageEntry &e : table.entries) {
    // Pairs each language with a pointer to its text, because the plural rules the parser applies
    // depend on the language.
    const std::pair<Language, const QString *> texts[] = {
        {Language::ar, &e.ar}, {Language::en, &e.en}, {Language::he, &e.he}, {Language::ru, &e.ru}};
    for (const auto &[lang, text] : texts) {
      // Names the failing text as file:key.language, since the loop itself gives no hint of which
      // entry broke.
      const std::string where =
          (e.file + QLatin1Char(':') + e.key + QLatin1Char('.') + languageCode(lang)).toStdString();
      EXPECT_FALSE(text->isEmpty()) << where << " is missing";
      const QString problem = l10n::patternProblem(*text, lang);
      EXPECT_TRUE(problem.isEmpty()) << where << " does not parse: " << problem.toStdString();
    }
  }
}

// A translation that misses an argument would silently drop a value, and one with an extra name
// would have nothing to fill it. English serves as the reference for the other three.
TEST(MessageTable, EveryLanguageReadsTheSameArguments) {
  for (const l10n::MessageEntry &e : l10n::messageTable().entries) {
    // The names are compared as lists. A translation may still use them in another order or repeat
    // one, as the argumentNames check in the next test shows.
    const QStringList en = l10n::argumentNames(e.en);
    for (const QString *text : {&e.ar, &e.he, &e.ru}) {
      EXPECT_EQ(l10n::argumentNames(*text), en)
          << (e.file + QLatin1Char(':') + e.key).toStdString() << ": " << text->toStdString();
    }
  }
}

TEST(MessageTable, BrokenPatternIsReported) {
  // The plural form is closed but the argument around it is not.
  EXPECT_FALSE(l10n::patternProblem(QStringLiteral("{count, plural, one {x}"), Language::en).isEmpty());
  // All braces match here, so what is reported is the missing "other" form, the one that numbers
  // without a form of their own fall back to.
  EXPECT_FALSE(l10n::patternProblem(QStringLiteral("{count, plural, one {x}}"), Language::en).isEmpty())
      << "a plural without an other form";
  // An apostrophe in running text must not start a quoted section that would swallow the argument
  // after it.
  EXPECT_TRUE(l10n::patternProblem(QStringLiteral("Don't {name}"), Language::en).isEmpty());
  // The name b stands first in the text and again inside the plural form, yet it is listed once
  // and after a. Names nested in a form count as well.
  EXPECT_EQ(l10n::argumentNames(QStringLiteral("{b} {a, plural, other {# {b}}}")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(AppLocalizations, ArgumentsAndPlainNumbers) {
  // Numbers never get grouping or native digits, in plural forms or as text.
  const auto &ar = AppLocalizations::forLanguage(Language::ar);
  // 12000 stays in Western digits without a separator. It takes the singular noun because 12000
  // mod 100 is 0, which falls outside the Arabic few (3 to 10) and many (11 to 99) ranges.
  EXPECT_EQ(ar.channelCount(12000), QString::fromUtf16(u"12000 قناة"));
  const auto &en = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(en.linkCount(1234567), QStringLiteral("1234567 links"));
}

// One choice of language. An absent setting means that nothing is stored, so the device decides;
// the device list is in order of preference.
struct ResolveCase {
  std::optional<QString> setting;
  QStringList device;
  Language expected;
};

// With no setting, the first supported language in the device list wins, so de-DE followed by
// ar-EG gives Arabic. If none is supported, or the list is empty, the result is Hebrew. A setting
// ends the search even when it is unsupported: "de" stored on an en-US device gives Hebrew, not
// English.
TEST(LocaleResolution, SettingThenDeviceThenHebrew) {
  const ResolveCase cases[] = {
      {std::nullopt, {QStringLiteral("en-US")}, Language::en},
      {std::nullopt, {QStringLiteral("de-DE"), QStringLiteral("ar-EG")}, Language::ar},
      {std::nullopt, {QStringLiteral("de-DE"), QStringLiteral("ru-RU")}, Language::ru},
      {std::nullopt, {QStringLiteral("de-DE")}, Language::he},
      {std::nullopt, {}, Language::he},
      {std::nullopt, {QStringLiteral("iw_IL")}, Language::he},
      {std::nullopt, {QStringLiteral("iw-IL")}, Language::he},
      {std::nullopt, {QStringLiteral("zh-Hant-TW"), QStringLiteral("EN")}, Language::en},
      {QStringLiteral("ru"), {QStringLiteral("en-US")}, Language::ru},
      {QStringLiteral("iw"), {QStringLiteral("en-US")}, Language::he},
      // An unsupported stored language resolves on its own, not against the device.
      {QStringLiteral("de"), {QStringLiteral("en-US")}, Language::he},
  };
  for (const ResolveCase &c : cases) {
    // The label shows "-" for an absent setting, followed by the device list, so a failing row can
    // be recognized.
    EXPECT_EQ(interfaceLanguage(c.setting, c.device), c.expected)
        << c.setting.value_or(QStringLiteral("-")).toStdString() << " / "
        << c.device.join(QLatin1Char(',')).toStdString();
  }
}

// Only the language part is kept: anything after a hyphen, an underscore or an @ is dropped, and
// capitals become lower case. Withdrawn codes are then replaced by the current ones, so in_ID
// becomes "in" and then "id". The result need not be a language the interface supports, and an
// empty code stays empty.
TEST(LocaleResolution, CanonicalCodes) {
  const std::pair<const char *, const char *> cases[] = {
      {"iw", "he"},
      {"in_ID", "id"},
      {"ji", "yi"},
      {"jw", "jv"},
      {"mo-MD", "ro"},
      {"he-IL", "he"},
      {"ar_EG@calendar=islamic", "ar"},
      {"RU", "ru"},
      {"", ""},
  };
  for (const auto &[in, out] : cases) {
    EXPECT_EQ(canonicalLanguageCode(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
  }
}

TEST(AppLocalizations, LookupAndDirection) {
  EXPECT_EQ(lookupAppLocalizations(QStringLiteral("ar")).language(), Language::ar);
  EXPECT_EQ(lookupAppLocalizations(QStringLiteral("ru")).localeName(), QStringLiteral("ru"));
  // Unlike interfaceLanguage(), this lookup has no fallback. It takes a code that is already
  // resolved and throws for any other.
  EXPECT_THROW((void)lookupAppLocalizations(QStringLiteral("de")), UnsupportedLocaleError);
  EXPECT_TRUE(AppLocalizations::forLanguage(Language::he).isRtl());
  EXPECT_TRUE(AppLocalizations::forLanguage(Language::ar).isRtl());
  EXPECT_FALSE(AppLocalizations::forLanguage(Language::en).isRtl());
  EXPECT_FALSE(AppLocalizations::forLanguage(Language::ru).isRtl());
  // An unknown key comes back as its own text instead of an empty string, so a missing message is
  // visible on screen.
  EXPECT_EQ(AppLocalizations::forLanguage(Language::en).text(QStringLiteral("no.such.key")),
            QStringLiteral("no.such.key"));
}

// One count in one language with the whole expected text, so both the chosen form and the way the
// number is written are checked.
struct PluralCase {
  Language language;
  int n;
  const char16_t *expected;
};

// The literal must end in a zero character, since no length is passed.
QString n16(const char16_t *s) { return QString::fromUtf16(s); }

// The rows sit at the edges of the plural rules. Arabic looks at n mod 100: 103 gives 3 and takes
// the few form, while 100 and 102 fall to the general one. Russian also looks at the last digit:
// 21 and 22 follow 1 and 2, but 11 and 112 do not, because 11 to 14 are exceptions. Zero, one and
// two in Arabic, and one in Hebrew, are worded without a digit.
TEST(Plurals, ChannelCount) {
  const PluralCase cases[] = {
      {Language::en, 0, u"0 channels"},    {Language::en, 1, u"1 channel"},
      {Language::en, 2, u"2 channels"},    {Language::en, 1500, u"1500 channels"},
      {Language::he, 0, u"0 ערוצים"},      {Language::he, 1, u"ערוץ אחד"},
      {Language::he, 2, u"2 ערוצים"},      {Language::he, 20, u"20 ערוצים"},
      {Language::ar, 0, u"لا قنوات"},      {Language::ar, 1, u"قناة واحدة"},
      {Language::ar, 2, u"قناتان"},        {Language::ar, 5, u"5 قنوات"},
      {Language::ar, 11, u"11 قناة"},      {Language::ar, 21, u"21 قناة"},
      {Language::ar, 22, u"22 قناة"},      {Language::ar, 100, u"100 قناة"},
      {Language::ar, 102, u"102 قناة"},    {Language::ar, 103, u"103 قنوات"},
      {Language::ar, 2500, u"2500 قناة"},  {Language::ru, 0, u"0 каналов"},
      {Language::ru, 1, u"1 канал"},       {Language::ru, 2, u"2 канала"},
      {Language::ru, 5, u"5 каналов"},     {Language::ru, 11, u"11 каналов"},
      {Language::ru, 21, u"21 канал"},     {Language::ru, 22, u"22 канала"},
      {Language::ru, 100, u"100 каналов"}, {Language::ru, 102, u"102 канала"},
      {Language::ru, 112, u"112 каналов"}, {Language::ru, 12345, u"12345 каналов"},
  };
  for (const PluralCase &c : cases) {
    EXPECT_EQ(AppLocalizations::forLanguage(c.language).channelCount(c.n), n16(c.expected))
        << languageCode(c.language).toStdString() << " " << c.n;
  }
}

// Forms are chosen per message, not only per language. Arabic zero has its own wording for
// channels, but here it reads with the digit 0 in both tables.
TEST(Plurals, EveryHoursAndLinkCount) {
  // In Russian the word for "every" changes along with the noun. 1 and 21 take the singular pair,
  // 3 the few form, and 12 and 48 the many form, since 48 ends in 8.
  const PluralCase everyHours[] = {
      {Language::en, 1, u"Every hour"},       {Language::en, 6, u"Every 6 hours"},
      {Language::he, 1, u"כל שעה"},           {Language::he, 2, u"כל 2 שעות"},
      {Language::ar, 0, u"كل 0 ساعة"},        {Language::ar, 1, u"كل ساعة"},
      {Language::ar, 2, u"كل ساعتين"},        {Language::ar, 5, u"كل 5 ساعات"},
      {Language::ar, 12, u"كل 12 ساعة"},      {Language::ru, 1, u"Каждый 1 час"},
      {Language::ru, 21, u"Каждый 21 час"},   {Language::ru, 3, u"Каждые 3 часа"},
      {Language::ru, 12, u"Каждые 12 часов"}, {Language::ru, 48, u"Каждые 48 часов"},
  };
  for (const PluralCase &c : everyHours) {
    EXPECT_EQ(AppLocalizations::forLanguage(c.language).everyHours(c.n), n16(c.expected))
        << languageCode(c.language).toStdString() << " " << c.n;
  }
  // 14 is the Russian trap here: it ends in 4 like the row above it, but belongs to the 11 to 14
  // exceptions and takes the many form.
  const PluralCase links[] = {
      {Language::en, 1, u"1 link"},     {Language::en, 3, u"3 links"},   {Language::he, 1, u"קישור אחד"},
      {Language::he, 2, u"2 קישורים"},  {Language::ar, 1, u"رابط واحد"}, {Language::ar, 2, u"رابطان"},
      {Language::ar, 4, u"4 روابط"},    {Language::ar, 15, u"15 رابط"},  {Language::ar, 0, u"0 رابط"},
      {Language::ru, 1, u"1 ссылка"},   {Language::ru, 4, u"4 ссылки"},  {Language::ru, 7, u"7 ссылок"},
      {Language::ru, 14, u"14 ссылок"},
  };
  for (const PluralCase &c : links) {
    EXPECT_EQ(AppLocalizations::forLanguage(c.language).linkCount(c.n), n16(c.expected))
        << languageCode(c.language).toStdString() << " " << c.n;
  }
}

// A message addressed by its key and named arguments, for texts with several values or without a
// counting method used in this file.
struct MessageCase {
  Language language;
  const char *key;
  // The type of each value matters: a number can choose a plural form and stays bare, while a
  // string counts as embedded text.
  QVariantMap args;
  const char16_t *expected;
};

// Formats each row and compares the complete sentence. It uses EXPECT, so one wrong text does not
// hide the rows after it.
void expectTexts(const std::vector<MessageCase> &cases) {
  for (const MessageCase &c : cases) {
    EXPECT_EQ(AppLocalizations::forLanguage(c.language).format(QString::fromLatin1(c.key), c.args),
              n16(c.expected))
        << languageCode(c.language).toStdString() << " " << c.key << " "
        << QVariant(c.args).toString().toStdString();
  }
}

// Builds the argument map from plain pairs to keep the tables below short. A name given twice
// keeps its last value.
QVariantMap args(std::initializer_list<std::pair<const char *, QVariant>> values) {
  QVariantMap out;
  for (const auto &[name, value] : values) out.insert(QString::fromLatin1(name), value);
  return out;
}

// In Hebrew and Arabic a path, an address or a Latin name sits in its own
// isolate (U+2068 ... U+2069), so its "/" or quotes stay where they belong;
// numbers and left-to-right languages are left as they are. File failures
// read in the interface language.
TEST(Embedding, TextArgumentsAreIsolatedInRightToLeftSentences) {
  // The reason is a finished text in the same language and goes into the outer sentence as a
  // string argument. That is why even a Hebrew reason ends up inside its own isolate in the
  // expected texts.
  const auto reason = [](Language l, FileFailure f) {
    return AppLocalizations::forLanguage(l).fileFailureReason(f);
  };
  // Begins with a slash, which has no direction of its own and would move to the other end of the
  // path in a right-to-left sentence without the isolate.
  const QString path = QStringLiteral("/media/usb/tovin-backup.json");
  // What decides is the argument's type and the sentence's direction, not the look of the value.
  // The version "1.6.0" is a string and gets an isolate in Hebrew, while the integers in (2/3)
  // stay bare. The English sentence with a Hebrew name gets no marks at all.
  expectTexts({
      {Language::he, "filesWriteFailed",
       args({{"file", path}, {"reason", reason(Language::he, FileFailure::readOnly)}}),
       u"לא ניתן לשמור את \u2068/media/usb/tovin-backup.json\u2069: \u2068המיקום הזה לקריאה בלבד\u2069"},
      {Language::ar, "filesWriteFailed",
       args({{"file", path}, {"reason", reason(Language::ar, FileFailure::diskFull)}}),
       u"تعذّر حفظ \u2068/media/usb/tovin-backup.json\u2069: \u2068القرص ممتلئ\u2069"},
      {Language::en, "filesWriteFailed",
       args({{"file", path}, {"reason", reason(Language::en, FileFailure::noPermission)}}),
       u"Could not save /media/usb/tovin-backup.json: no permission"},
      {Language::ru, "filesReadFailed",
       args({{"file", path}, {"reason", reason(Language::ru, FileFailure::notFound)}}),
       u"Не удалось прочитать /media/usb/tovin-backup.json: файл или папка не существует"},
      {Language::he, "filesReadFailed",
       args({{"file", path}, {"reason", reason(Language::he, FileFailure::other)}}),
       u"לא ניתן לקרוא את \u2068/media/usb/tovin-backup.json\u2069: \u2068שגיאה לא צפויה (הפרטים "
       u"ביומן)\u2069"},
      {Language::he, "dataOpenFailed", args({{"file", "/home/dana/.local/share/tovin/tovin.log"}}),
       u"לא ניתן היה לפתוח את הנתונים. הפרטים נמצאים בקובץ היומן "
       u"\u2068/home/dana/.local/share/tovin/tovin.log\u2069."},
      {Language::ar, "filesFolderMissing", args({{"folder", "C:\\Users\\Dana\\Videos"}}),
       u"المجلد \u2068C:\\Users\\Dana\\Videos\u2069 غير موجود"},
      {Language::he, "sourceRefreshDone", args({{"name", "Sports HD"}, {"count", 5}}),
       u"\"\u2068Sports HD\u2069\": נטענו 5 ערוצים"},
      {Language::ar, "reminderNoticeBody", args({{"channel", "BBC News"}}),
       u"على \u2068BBC News\u2069. اضغط للمشاهدة."},
      {Language::he, "reminderNoticeTitle", args({{"title", "The Office"}, {"minutes", 5}}),
       u"\"\u2068The Office\u2069\" מתחיל בעוד 5 דקות"},
      {Language::he, "updateTitle", args({{"version", "1.6.0"}}), u"יש גרסה חדשה: \u20681.6.0\u2069"},
      {Language::he, "playerLinkFailed", args({{"position", 2}, {"count", 3}}),
       u"הקישור לא עובד, עובר לקישור גיבוי (2/3)"},
      {Language::en, "sourceRefreshDone", args({{"name", "ערוצי ספורט"}, {"count", 5}}),
       u"\"ערוצי ספורט\": 5 channels loaded"},
  });
  // Checks the marks directly: one character before and one after in Arabic, nothing added in
  // Russian.
  EXPECT_EQ(AppLocalizations::forLanguage(Language::ar).embedded(path), QChar(0x2068) + path + QChar(0x2069));
  EXPECT_EQ(AppLocalizations::forLanguage(Language::ru).embedded(path), path);
  // An empty value stays empty, so no pair of invisible marks is left around nothing.
  EXPECT_EQ(AppLocalizations::forLanguage(Language::he).embedded(QString()), QString());

  // Each reason is its own, and in Hebrew and Arabic not the system's English.
  const FileFailure kinds[] = {FileFailure::readOnly, FileFailure::diskFull, FileFailure::noPermission,
                               FileFailure::notFound, FileFailure::other};
  const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  for (Language l : kSupportedLanguages) {
    // Starts empty for each language, since texts are compared only within one language.
    QSet<QString> seen;
    for (FileFailure f : kinds) {
      const QString text = reason(l, f);
      // A missing message comes back as its key, and the file messages used above have keys that
      // begin with "files". A text starting that way would be a bare key.
      EXPECT_FALSE(text.startsWith(QStringLiteral("files"))) << text.toStdString();
      seen.insert(text);
      if (AppLocalizations::forLanguage(l).isRtl()) {
        // Only the two right-to-left languages are checked for Latin letters. English is written
        // in them, and for Russian this test makes no such demand.
        EXPECT_FALSE(text.contains(latin)) << text.toStdString();
      }
    }
    // Five kinds must give five different texts. If two failures shared a wording, the set would
    // hold only four.
    EXPECT_EQ(seen.size(), 5) << languageCode(l).toStdString();
  }
}

// Every message that shows a count takes the count's plural form where the
// language has one: 0, 1, 2, 5, 11 and 100 as each language tells them apart.
TEST(Plurals, MessagesWithCounts) {
  // Takes the two counts separately, so a row can give each a different plural form: restored(1,
  // 2) must read "1 source, 2 favorites".
  const auto restored = [](int sources, int favorites) {
    return args({{"sources", sources}, {"favorites", favorites}});
  };
  // Where a message has two counts, each picks its own form. In "checked of total" texts the verb
  // follows the first number: Hebrew has one form for 1 and another for 2, whatever the total.
  // Russian "working" goes by the last digit, so 21 of 30 reads like 1 of 4, while 11 of 30 does
  // not. Other Russian texts put the number after a colon and need no forms. Arabic separates 11
  // from 100 by the noun's ending, and Hebrew has a wording of its own for two minutes in the
  // sleep notice.
  expectTexts({
      {Language::en, "settingsBackupRestored", restored(0, 0), u"Backup restored: 0 sources, 0 favorites"},
      {Language::en, "settingsBackupRestored", restored(1, 1), u"Backup restored: 1 source, 1 favorite"},
      {Language::en, "settingsBackupRestored", restored(1, 2), u"Backup restored: 1 source, 2 favorites"},
      {Language::en, "settingsBackupRestored", restored(11, 1), u"Backup restored: 11 sources, 1 favorite"},
      {Language::he, "settingsBackupRestored", restored(0, 5), u"הגיבוי שוחזר: 0 מקורות, 5 מועדפים"},
      {Language::he, "settingsBackupRestored", restored(1, 1), u"הגיבוי שוחזר: מקור אחד, מועדף אחד"},
      {Language::he, "settingsBackupRestored", restored(2, 100), u"הגיבוי שוחזר: 2 מקורות, 100 מועדפים"},
      {Language::he, "settingsBackupRestored", restored(11, 1), u"הגיבוי שוחזר: 11 מקורות, מועדף אחד"},
      {Language::ar, "settingsBackupRestored", restored(0, 0), u"تمت الاستعادة: 0 مصدر، 0 مفضلة"},
      {Language::ar, "settingsBackupRestored", restored(1, 1), u"تمت الاستعادة: مصدر واحد، مفضلة واحدة"},
      {Language::ar, "settingsBackupRestored", restored(2, 2), u"تمت الاستعادة: مصدران، مفضلتان"},
      {Language::ar, "settingsBackupRestored", restored(5, 5), u"تمت الاستعادة: 5 مصادر، 5 مفضلات"},
      {Language::ar, "settingsBackupRestored", restored(11, 11), u"تمت الاستعادة: 11 مصدرًا، 11 مفضلة"},
      {Language::ar, "settingsBackupRestored", restored(100, 100), u"تمت الاستعادة: 100 مصدر، 100 مفضلة"},
      {Language::ru, "settingsBackupRestored", restored(1, 5), u"Восстановлено: источников 1, избранного 5"},

      {Language::en, "adultChannelCount", args({{"count", 1}}), u"1 channel · tap to refresh"},
      {Language::en, "adultChannelCount", args({{"count", 5}}), u"5 channels · tap to refresh"},
      {Language::he, "adultChannelCount", args({{"count", 1}}), u"ערוץ אחד · לחיצה לרענון"},
      {Language::ar, "adultChannelCount", args({{"count", 0}}), u"لا قنوات · اضغط للتحديث"},
      {Language::ar, "adultChannelCount", args({{"count", 2}}), u"قناتان · اضغط للتحديث"},
      {Language::ar, "adultChannelCount", args({{"count", 11}}), u"11 قناة · اضغط للتحديث"},
      {Language::ru, "adultChannelCount", args({{"count", 1}}), u"Каналов: 1 · нажмите для обновления"},

      {Language::en, "healthScanCount", args({{"checked", 1}, {"total", 5}}), u"1 of 5 checked"},
      {Language::he, "healthScanCount", args({{"checked", 1}, {"total", 5}}), u"נבדק 1 מתוך 5"},
      {Language::he, "healthScanCount", args({{"checked", 2}, {"total", 5}}), u"נבדקו 2 מתוך 5"},
      {Language::he, "channelsCheckedProgress", args({{"checked", 1}, {"total", 100}}), u"נבדק 1 מתוך 100"},
      {Language::he, "channelsCheckedProgress", args({{"checked", 11}, {"total", 100}}),
       u"נבדקו 11 מתוך 100"},

      {Language::en, "healthReplacementLast", args({{"found", 1}, {"revived", 2}}),
       u"Last time: 1 replacement link found, 2 channels work again."},
      {Language::en, "healthReplacementLast", args({{"found", 5}, {"revived", 1}}),
       u"Last time: 5 replacement links found, 1 channel works again."},
      {Language::he, "healthReplacementLast", args({{"found", 1}, {"revived", 1}}),
       u"בפעם האחרונה: נמצא קישור חלופי אחד, וערוץ אחד חזר לעבוד."},
      {Language::he, "healthReplacementLast", args({{"found", 5}, {"revived", 2}}),
       u"בפעם האחרונה: נמצאו 5 קישורים חלופיים, ו-2 ערוצים חזרו לעבוד."},
      {Language::ar, "healthReplacementLast", args({{"found", 2}, {"revived", 5}}),
       u"آخر مرة: وُجد رابطان بديلان، و5 قنوات عادت للعمل."},
      {Language::ar, "healthReplacementLast", args({{"found", 5}, {"revived", 2}}),
       u"آخر مرة: وُجدت 5 روابط بديلة، وقناتان عادتا للعمل."},
      {Language::ar, "healthReplacementLast", args({{"found", 11}, {"revived", 100}}),
       u"آخر مرة: وُجد 11 رابطًا بديلًا، و100 قناة عادت للعمل."},
      {Language::ar, "healthReplacementLast", args({{"found", 100}, {"revived", 1}}),
       u"آخر مرة: وُجد 100 رابط بديل، وقناة واحدة عادت للعمل."},
      {Language::ru, "healthReplacementLast", args({{"found", 1}, {"revived", 2}}),
       u"В прошлый раз: найдено запасных ссылок: 1, снова работают каналов: 2."},

      {Language::he, "healthSourceWorking", args({{"working", 1}, {"total", 4}}), u"1 עובד מתוך 4"},
      {Language::he, "healthSourceWorking", args({{"working", 3}, {"total", 4}}), u"3 עובדים מתוך 4"},
      {Language::ru, "healthSourceWorking", args({{"working", 1}, {"total", 4}}), u"Работает 1 из 4"},
      {Language::ru, "healthSourceWorking", args({{"working", 2}, {"total", 4}}), u"Работают 2 из 4"},
      {Language::ru, "healthSourceWorking", args({{"working", 11}, {"total", 30}}), u"Работают 11 из 30"},
      {Language::ru, "healthSourceWorking", args({{"working", 21}, {"total", 30}}), u"Работает 21 из 30"},
      {Language::en, "sourceLinkHealth", args({{"working", 1}, {"total", 4}}), u"1 of 4 working"},
      {Language::he, "sourceLinkHealth", args({{"working", 1}, {"total", 4}}), u"1 עובד מתוך 4"},
      {Language::ru, "sourceLinkHealth", args({{"working", 5}, {"total", 100}}), u"Работают 5 из 100"},

      {Language::en, "qualityWaiting", args({{"count", 1}}), u"1 channel waiting to be checked"},
      {Language::en, "qualityWaiting", args({{"count", 100}}), u"100 channels waiting to be checked"},
      {Language::he, "qualityWaiting", args({{"count", 1}}), u"ערוץ אחד מחכה לבדיקה"},
      {Language::he, "qualityWaiting", args({{"count", 11}}), u"11 ערוצים מחכים לבדיקה"},
      {Language::ar, "qualityWaiting", args({{"count", 2}}), u"قناتان بانتظار الفحص"},
      {Language::ar, "qualityWaiting", args({{"count", 5}}), u"5 قنوات بانتظار الفحص"},
      {Language::ar, "qualityWaiting", args({{"count", 100}}), u"100 قناة بانتظار الفحص"},
      {Language::ru, "qualityWaiting", args({{"count", 1}}), u"Ожидают проверки: 1"},

      {Language::en, "playerLinksFound", args({{"count", 1}}), u"Found 1 replacement link, trying it…"},
      {Language::en, "playerLinksFound", args({{"count", 2}}), u"Found 2 replacement links, trying them…"},
      {Language::he, "playerLinksFound", args({{"count", 1}}), u"נמצא קישור חלופי אחד, מנסה אותו…"},
      {Language::he, "playerLinksFound", args({{"count", 5}}), u"נמצאו 5 קישורים חלופיים, מנסה אותם…"},
      {Language::ar, "playerLinksFound", args({{"count", 1}}), u"وُجد رابط بديل واحد، جارٍ تجربته…"},
      {Language::ar, "playerLinksFound", args({{"count", 2}}), u"وُجد رابطان بديلان، جارٍ تجربتهما…"},
      {Language::ar, "playerLinksFound", args({{"count", 5}}), u"وُجدت 5 روابط بديلة، جارٍ تجربتها…"},
      {Language::ar, "playerLinksFound", args({{"count", 11}}), u"وُجد 11 رابطًا بديلًا، جارٍ تجربتها…"},
      {Language::ar, "playerLinksFound", args({{"count", 100}}), u"وُجد 100 رابط بديل، جارٍ تجربتها…"},
      {Language::ru, "playerLinksFound", args({{"count", 5}}), u"Найдено запасных ссылок: 5, пробую…"},

      {Language::en, "playerMinutesChip", args({{"minutes", 15}}), u"15 min"},
      {Language::he, "playerMinutesChip", args({{"minutes", 1}}), u"דקה אחת"},
      {Language::he, "playerMinutesChip", args({{"minutes", 15}}), u"15 דקות"},
      {Language::ar, "playerMinutesChip", args({{"minutes", 2}}), u"دقيقتان"},
      {Language::ar, "playerMinutesChip", args({{"minutes", 5}}), u"5 دقائق"},
      {Language::ar, "playerMinutesChip", args({{"minutes", 30}}), u"30 دقيقة"},
      {Language::ar, "settingsMinutes", args({{"minutes", 1}}), u"دقيقة واحدة"},
      {Language::he, "settingsMinutes", args({{"minutes", 60}}), u"60 דקות"},
      {Language::ru, "settingsMinutes", args({{"minutes", 1}}), u"1 мин"},

      {Language::en, "playerSleepNotice", args({{"minutes", 1}}), u"Player will stop in 1 minute"},
      {Language::en, "playerSleepNotice", args({{"minutes", 30}}), u"Player will stop in 30 minutes"},
      {Language::he, "playerSleepNotice", args({{"minutes", 1}}), u"הנגן ייכבה בעוד דקה"},
      {Language::he, "playerSleepNotice", args({{"minutes", 2}}), u"הנגן ייכבה בעוד שתי דקות"},
      {Language::he, "playerSleepNotice", args({{"minutes", 15}}), u"הנגן ייכבה בעוד 15 דקות"},
      {Language::ar, "playerSleepNotice", args({{"minutes", 2}}), u"سيتوقف المشغل بعد دقيقتين"},
      {Language::ar, "playerSleepNotice", args({{"minutes", 5}}), u"سيتوقف المشغل بعد 5 دقائق"},
      {Language::ar, "playerSleepNotice", args({{"minutes", 90}}), u"سيتوقف المشغل بعد 90 دقيقة"},
      {Language::ru, "playerSleepNotice", args({{"minutes", 1}}), u"Плеер остановится через 1 мин"},

      {Language::en, "sourceRefreshDone", args({{"name", "Kids"}, {"count", 0}}),
       u"\"Kids\": 0 channels loaded"},
      {Language::en, "sourceRefreshDone", args({{"name", "Kids"}, {"count", 1}}),
       u"\"Kids\": 1 channel loaded"},
      {Language::he, "sourceRefreshDone", args({{"name", "ילדים"}, {"count", 1}}),
       u"\"\u2068ילדים\u2069\": נטען ערוץ אחד"},
      {Language::ar, "sourceRefreshDone", args({{"name", "Kids"}, {"count", 2}}),
       u"\"\u2068Kids\u2069\": تم تحميل قناتين"},
      {Language::ar, "sourceRefreshDone", args({{"name", "Kids"}, {"count", 5}}),
       u"\"\u2068Kids\u2069\": تم تحميل 5 قنوات"},
      {Language::ru, "sourceRefreshDone", args({{"name", "Kids"}, {"count", 21}}),
       u"«Kids»: загружено каналов: 21"},

      {Language::en, "libraryAbout", args({{"count", 1}}), u"About 1 channel"},
      {Language::en, "libraryAbout", args({{"count", 2500}}), u"About 2500 channels"},
      {Language::he, "libraryAbout", args({{"count", 2500}}), u"כ-2500 ערוצים"},
      {Language::ar, "libraryAbout", args({{"count", 5}}), u"حوالي 5 قنوات"},
      {Language::ar, "libraryAbout", args({{"count", 2500}}), u"حوالي 2500 قناة"},
      {Language::ru, "libraryAbout", args({{"count", 1}}), u"Около 1 канала"},
      {Language::ru, "libraryAbout", args({{"count", 21}}), u"Около 21 канала"},
      {Language::ru, "libraryAbout", args({{"count", 5}}), u"Около 5 каналов"},
  });
}

}  // namespace
}  // namespace solvane
