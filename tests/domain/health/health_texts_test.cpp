/*
 * Pins the translated health texts word for word, so a changed translation, placeholder or plural
 * rule shows up here. Labels are reached through healthStatusLabel, the subtitle of a hidden
 * channel joins such a label with a counted noun, and the remaining texts are looked up by key
 * with named arguments. The tables mix left-to-right and right-to-left languages because the
 * joined texts differ in more than their words.
 */
#include "domain/health/health_labels.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

const AppLocalizations &lang(const char *code) { return lookupAppLocalizations(QString::fromLatin1(code)); }

TEST(HealthTexts, StatusLabelOfEveryStatus) {
  struct Case {
    // An empty status means no check has been made and has a text of its own, distinct from the
    // unknown status that a check can give.
    std::optional<HealthStatus> status;
    const char *en, *he, *ar, *ru;
  } cases[] = {
      {HealthStatus::ok, "Working", "עובד", "يعمل", "Работает"},
      {HealthStatus::slow, "Slow", "איטי", "بطيء", "Медленный"},
      {HealthStatus::dead, "Not working", "לא עובד", "لا يعمل", "Не работает"},
      {HealthStatus::geoBlocked, "Blocked in your region", "חסום באזור שלך", "محجوب في منطقتك",
       "Заблокирован в вашем регионе"},
      {HealthStatus::unknown, "Unknown", "לא ידוע", "غير معروف", "Неизвестно"},
      {std::nullopt, "Not checked yet", "עוד לא נבדק", "لم يُفحص بعد", "Ещё не проверено"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(healthStatusLabel(lang("en"), c.status), QString::fromUtf8(c.en));
    EXPECT_EQ(healthStatusLabel(lang("he"), c.status), QString::fromUtf8(c.he));
    EXPECT_EQ(healthStatusLabel(lang("ar"), c.status), QString::fromUtf8(c.ar));
    EXPECT_EQ(healthStatusLabel(lang("ru"), c.status), QString::fromUtf8(c.ru));
  }
}

// Arabic has separate forms here for 1, 2, 3 and 11, and the forms for 1 and 2 leave out the
// digit. In Russian the last digits decide: 21 takes the same form as 1, while 3 and 5 each take
// another.
TEST(HealthTexts, HiddenChannelSubtitleTakesThePluralForm) {
  struct Case {
    const char *language;
    int links;
    const char *expected;
  } cases[] = {
      {"en", 1, "Slow · 1 link"},
      {"en", 3, "Slow · 3 links"},
      {"he", 1, "\u2068איטי\u2069 · \u2068קישור אחד\u2069"},
      {"he", 4, "\u2068איטי\u2069 · \u20684 קישורים\u2069"},
      {"ar", 1, "\u2068بطيء\u2069 · \u2068رابط واحد\u2069"},
      {"ar", 2, "\u2068بطيء\u2069 · \u2068رابطان\u2069"},
      {"ar", 3, "\u2068بطيء\u2069 · \u20683 روابط\u2069"},
      {"ar", 11, "\u2068بطيء\u2069 · \u206811 رابط\u2069"},
      {"ru", 21, "Медленный · 21 ссылка"},
      {"ru", 3, "Медленный · 3 ссылки"},
      {"ru", 5, "Медленный · 5 ссылок"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hiddenChannelSubtitle(lang(c.language), HealthStatus::slow, c.links),
              QString::fromUtf8(c.expected))
        << c.language << " " << c.links;
}

TEST(HealthTexts, ComposedTexts) {
  struct Case {
    const char *language, *key;
    // Arguments are matched by name, so a translation may put them in any order.
    QVariantMap args;
    const char *expected;
  } cases[] = {
      {"en", "healthScanCount", {{"checked", 4}, {"total", 10}}, "4 of 10 checked"},
      {"he", "healthScanCount", {{"checked", 4}, {"total", 10}}, "נבדקו 4 מתוך 10"},
      {"ru", "healthSourceWorking", {{"working", 3}, {"total", 10}}, "Работают 3 из 10"},
      {"en", "healthHiddenTitle", {{"count", 0}}, "Hidden channels (0)"},
      {"en",
       "healthReplacementLast",
       {{"found", 5}, {"revived", 1}},
       "Last time: 5 replacement links found, 1 channel works again."},
      {"ar", "qualityWaiting", {{"count", 7}}, "7 قنوات بانتظار الفحص"},
      {"ru", "qualityWaiting", {{"count", 7}}, "Ожидают проверки: 7"},
  };
  // The key is put in the failure message because several rows share a language.
  for (const Case &c : cases)
    EXPECT_EQ(lang(c.language).format(QString::fromLatin1(c.key), c.args), QString::fromUtf8(c.expected))
        << c.language << " " << c.key;
  // A text without placeholders is read by key through text(), with no arguments.
  EXPECT_EQ(
      lang("en").text(QStringLiteral("healthIdleDescription")),
      QStringLiteral(
          "Checks every link, hides channels that don't work and puts each channel's best link first."));
}

}  // namespace
}  // namespace solvane
