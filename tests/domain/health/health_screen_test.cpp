/*
 * Checks the data and texts behind the health screen without building any widgets. Sources and
 * their counts go into sourceHealthTiles, which picks the sources to list and gives each a title,
 * a subtitle and a bar fraction in the chosen language. The second test covers the last-check
 * line, the choice of empty view and the progress fraction with its limits.
 */
#include "domain/health/health_screen.h"

#include "data/sources/source_repository.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

const AppLocalizations &lang(const char *code) { return lookupAppLocalizations(QString::fromLatin1(code)); }

// The defaults give an enabled source with no catalogue id, whose own name is then its title.
Source source(std::int64_t id, const char *name, bool enabled = true, std::optional<QString> catalogId = {}) {
  Source s;
  s.id = id;
  s.name = QString::fromUtf8(name);
  s.enabled = enabled;
  s.catalogId = std::move(catalogId);
  return s;
}

TEST(SourceHealthTiles, CountsBarsAndWhichSourcesAreListed) {
  // Sources 2 (disabled) and 3 (the adult catalogue entry) must be missing from the tiles although
  // both have counts. Sources 4 and 7 show a translated title instead of the stored name, and the
  // listed ones keep this order.
  const std::vector<Source> sources = {
      source(1, "Mine"),
      source(2, "Off", false),
      source(3, "Adult", true, QStringLiteral("user-adult")),
      source(4, "Stored name", true, kReplacementsCatalogId),
      source(5, "Never checked"),
      source(6, "No channels"),
      source(7, "Stored catalogue name", true, QStringLiteral("freetv-israel")),
  };
  // The fraction is working over total, not over checked: source 1 gives 3 / 10 = 0.3. Source 5
  // has links but none checked, and source 6 has no entry; both read as not checked, with no bar.
  // Source 7 has a total of 0 and must give 0.0 without a division by zero.
  const SourceHealthMap health = {
      {1, {.checked = 4, .total = 10, .working = 3}}, {2, {.checked = 5, .total = 5, .working = 5}},
      {3, {.checked = 2, .total = 2, .working = 2}},  {4, {.checked = 2, .total = 2, .working = 0}},
      {5, {.checked = 0, .total = 7, .working = 0}},  {7, {.checked = 1, .total = 0, .working = 0}},
  };
  struct Expected {
    std::int64_t id;
    const char *title;
    const char *subtitle;
    std::optional<double> fraction;
  };
  const struct {
    const char *language;
    std::vector<Expected> tiles;
  } cases[] = {
      {"en",
       {{1, "Mine", "3 of 10 working", 0.3},
        {4, "Replacement links", "0 of 2 working", 0.0},
        {5, "Never checked", "Not checked yet", std::nullopt},
        {6, "No channels", "Not checked yet", std::nullopt},
        {7, "Israeli channels: Kan 11, 13, 14 and more", "0 of 0 working", 0.0}}},
      {"he",
       {{1, "Mine", "3 עובדים מתוך 10", 0.3},
        {4, "קישורים חלופיים", "0 עובדים מתוך 2", 0.0},
        {5, "Never checked", "עוד לא נבדק", std::nullopt},
        {6, "No channels", "עוד לא נבדק", std::nullopt},
        {7, "ערוצי ישראל: כאן 11, 13, 14 ועוד", "0 עובדים מתוך 0", 0.0}}},
  };
  for (const auto &c : cases) {
    const auto tiles = sourceHealthTiles(lang(c.language), sources, health);
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(tiles.size(), c.tiles.size()) << c.language;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      const Expected &e = c.tiles[i];
      EXPECT_EQ(tiles[i].sourceId, e.id) << c.language;
      EXPECT_EQ(tiles[i].title, QString::fromUtf8(e.title)) << c.language << " " << e.id;
      EXPECT_EQ(tiles[i].subtitle, QString::fromUtf8(e.subtitle)) << c.language << " " << e.id;
      // Fatal as well, so the fraction is dereferenced only when both sides have one.
      ASSERT_EQ(tiles[i].fraction.has_value(), e.fraction.has_value()) << c.language << " " << e.id;
      if (e.fraction) {
        EXPECT_DOUBLE_EQ(*tiles[i].fraction, *e.fraction) << e.id;
      }
    }
  }
}

TEST(HealthScreenTexts, LastCheckAndTheEmptyViewCase) {
  EXPECT_EQ(lastCheckText(lang("en"), std::nullopt), QStringLiteral("No check yet"));
  EXPECT_EQ(lastCheckText(lang("ru"), std::nullopt), QStringLiteral("Проверки ещё не было"));
  ScanSummary summary;
  // Single-digit day, month and hour show the difference in padding: English has 09:05, Hebrew
  // 9:05.
  summary.finishedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 5));
  const QString en = lastCheckText(lang("en"), summary);
  EXPECT_TRUE(en.startsWith(QStringLiteral("Last check: "))) << en.toStdString();
  EXPECT_TRUE(en.contains(QStringLiteral("09:05"))) << en.toStdString();
  EXPECT_TRUE(en.contains(QStringLiteral("2026"))) << en.toStdString();
  const QString he = lastCheckText(lang("he"), summary);
  EXPECT_TRUE(he.startsWith(QStringLiteral("בדיקה אחרונה: "))) << he.toStdString();
  // The date stands between the Unicode isolate marks U+2068 and U+2069, which keep its digits and
  // dots in order inside right-to-left text.
  EXPECT_TRUE(he.endsWith(QStringLiteral("\u20687.3.2026 9:05\u2069"))) << he.toStdString();

  // A running scan decides first, whatever the count. Otherwise unchecked links mean waiting, and
  // with none left nothing has passed.
  const struct {
    bool scanning;
    int unchecked;
    QualityEmptyCase expected;
  } cases[] = {
      {true, 5, QualityEmptyCase::scanning},
      {true, 0, QualityEmptyCase::scanning},
      {false, 1, QualityEmptyCase::waiting},
      {false, 0, QualityEmptyCase::nothingPassed},
  };
  for (const auto &c : cases) EXPECT_EQ(qualityEmptyCase(c.scanning, c.unchecked), c.expected);
  // A total of 0 gives 0 instead of dividing, and 5 of 4 is held at 1 so that a bar can't overrun.
  EXPECT_EQ(progressFraction(3, 0), 0);
  EXPECT_EQ(progressFraction(5, 4), 1);
  EXPECT_DOUBLE_EQ(progressFraction(1, 4), 0.25);
}

}  // namespace
}  // namespace solvane
