#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(MessageTable, EveryMessageHasFourLanguagesAndParses) {
  const l10n::MessageTable &table = l10n::messageTable();
  EXPECT_TRUE(table.loadProblems.isEmpty()) << table.loadProblems.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(table.entries.empty());
  for (const l10n::MessageEntry &e : table.entries) {
    const std::pair<Language, const QString *> texts[] = {
        {Language::ar, &e.ar}, {Language::en, &e.en}, {Language::he, &e.he}, {Language::ru, &e.ru}};
    for (const auto &[lang, text] : texts) {
      const std::string where =
          (e.file + QLatin1Char(':') + e.key + QLatin1Char('.') + languageCode(lang)).toStdString();
      EXPECT_FALSE(text->isEmpty()) << where << " is missing";
      const QString problem = l10n::patternProblem(*text, lang);
      EXPECT_TRUE(problem.isEmpty()) << where << " does not parse: " << problem.toStdString();
    }
  }
}

TEST(MessageTable, EveryLanguageReadsTheSameArguments) {
  for (const l10n::MessageEntry &e : l10n::messageTable().entries) {
    const QStringList en = l10n::argumentNames(e.en);
    for (const QString *text : {&e.ar, &e.he, &e.ru}) {
      EXPECT_EQ(l10n::argumentNames(*text), en)
          << (e.file + QLatin1Char(':') + e.key).toStdString() << ": " << text->toStdString();
    }
  }
}

TEST(MessageTable, BrokenPatternIsReported) {
  EXPECT_FALSE(l10n::patternProblem(QStringLiteral("{count, plural, one {x}"), Language::en).isEmpty());
  EXPECT_FALSE(l10n::patternProblem(QStringLiteral("{count, plural, one {x}}"), Language::en).isEmpty())
      << "a plural without an other form";
  EXPECT_TRUE(l10n::patternProblem(QStringLiteral("Don't {name}"), Language::en).isEmpty());
  EXPECT_EQ(l10n::argumentNames(QStringLiteral("{b} {a, plural, other {# {b}}}")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(AppLocalizations, ArgumentsAndPlainNumbers) {
  // Numbers never get grouping or native digits, in plural forms or as text.
  const auto &ar = AppLocalizations::forLanguage(Language::ar);
  EXPECT_EQ(ar.channelCount(12000), QString::fromUtf16(u"12000 قناة"));
  const auto &en = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(en.linkCount(1234567), QStringLiteral("1234567 links"));
}

struct ResolveCase {
  std::optional<QString> setting;
  QStringList device;
  Language expected;
};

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
    EXPECT_EQ(interfaceLanguage(c.setting, c.device), c.expected)
        << c.setting.value_or(QStringLiteral("-")).toStdString() << " / "
        << c.device.join(QLatin1Char(',')).toStdString();
  }
}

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
  EXPECT_THROW((void)lookupAppLocalizations(QStringLiteral("de")), UnsupportedLocaleError);
  EXPECT_TRUE(AppLocalizations::forLanguage(Language::he).isRtl());
  EXPECT_TRUE(AppLocalizations::forLanguage(Language::ar).isRtl());
  EXPECT_FALSE(AppLocalizations::forLanguage(Language::en).isRtl());
  EXPECT_FALSE(AppLocalizations::forLanguage(Language::ru).isRtl());
  EXPECT_EQ(AppLocalizations::forLanguage(Language::en).text(QStringLiteral("no.such.key")),
            QStringLiteral("no.such.key"));
}

struct PluralCase {
  Language language;
  int n;
  const char16_t *expected;
};

QString n16(const char16_t *s) { return QString::fromUtf16(s); }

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

TEST(Plurals, EveryHoursAndLinkCount) {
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

}  // namespace
}  // namespace solvane
