/*
 * Checks the adult-channel decision, which looks at the group, the name, the tvg id and the tvg
 * name, where one match is enough. A table feeds isAdultChannel() directly, with no playlist
 * parsing involved. The blocklist cases rely on entries in the shipped lists, whose presence the
 * last test checks separately.
 */
#include "data/m3u/content_filter.h"

#include <gtest/gtest.h>

using namespace solvane;

namespace {

struct Case {
  const char *group;  // null: absent
  const char *name;
  const char *tvgId;
  const char *tvgName;
  bool adult;
};

// Keeps absent apart from empty: QString::fromUtf8(nullptr) would give a null string inside a
// filled optional, which is not the same as no value.
std::optional<QString> opt(const char *s) {
  return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

}  // namespace

TEST(ContentFilter, Classifies) {
  // Cases come in near pairs that fix both sides of a rule. The group "Movies;XXX" is split and
  // its piece "XXX" matches, but "XXX Movies" is one piece and does not. "Hot Sex TV" matches,
  // "Essex Radio" and "Sextet Jazz" do not. The id "VividTV.us@SD" is compared without "@SD" and
  // in lower case.
  const Case cases[] = {
      // group pieces must match as a whole
      {"Movies;XXX", "Film One", nullptr, nullptr, true},
      {"Kids/Adults", "Cartoons", nullptr, nullptr, true},
      {"News | 18+", "Channel", nullptr, nullptr, true},
      {" For Adults ", "Channel", nullptr, nullptr, true},
      {"Для взрослых", "Канал", nullptr, nullptr, true},
      {"ЭРОТИКА", "Канал", nullptr, nullptr, true},
      {"למבוגרים", "ערוץ", nullptr, nullptr, true},
      {"XXX Movies", "Film One", nullptr, nullptr, false},
      {"Adult Education", "Lectures", nullptr, nullptr, false},
      // whole adult words in the name
      {nullptr, "Adult Swim", nullptr, nullptr, false},
      {nullptr, "Adult Contemporary Hits", nullptr, nullptr, false},
      {nullptr, "Pop Adult", nullptr, nullptr, false},
      {nullptr, "Adult  Music Radio", nullptr, nullptr, false},
      {nullptr, "Adults Only", nullptr, nullptr, true},
      {nullptr, "TV 18+", nullptr, nullptr, true},
      {nullptr, "+18 Channel", nullptr, nullptr, true},
      {nullptr, "Hot Sex TV", nullptr, nullptr, true},
      {nullptr, "Sexual Health", nullptr, nullptr, true},
      {nullptr, "Canal Sexo", nullptr, nullptr, true},
      {nullptr, "Essex Radio", nullptr, nullptr, false},
      {nullptr, "Middlesex News", nullptr, nullptr, false},
      {nullptr, "Erotica Channel", nullptr, nullptr, true},
      {nullptr, "PORNO", nullptr, nullptr, true},
      {nullptr, "Porn_HD1", nullptr, nullptr, true},
      {nullptr, "Порнофильм", nullptr, nullptr, true},
      {nullptr, "Эротик ТВ", nullptr, nullptr, true},
      {nullptr, "Для  взрослых", nullptr, nullptr, true},
      {nullptr, "ערוץ סקס", nullptr, nullptr, true},
      {nullptr, "ארוטיקה", nullptr, nullptr, true},
      {nullptr, "قناة للكبار", nullptr, nullptr, true},
      {nullptr, "Playboy TV", nullptr, nullptr, true},
      {nullptr, "Fapturbo", nullptr, nullptr, false},
      {nullptr, "Sextet Jazz", nullptr, nullptr, false},
      {nullptr, "BBC News", nullptr, nullptr, false},
      // the tvg name is looked at too
      {nullptr, "Channel 5", nullptr, "Hustler HD", true},
      {nullptr, "Channel 5", nullptr, "Channel 5", false},
      // id blocklist: the guide-id key, any case, any feed suffix
      {nullptr, "Harmless", "VividTV.us@SD", nullptr, true},
      {nullptr, "Harmless", " vividtv.us ", nullptr, true},
      {nullptr, "Harmless", "vividtv.uk", nullptr, false},
      // name blocklist: compared after reduction to the name key
      {nullptr, "[VIP] Vivid-TV HD", nullptr, nullptr, true},
      {nullptr, "ШАЛУН (1080p)", nullptr, nullptr, true},
      {nullptr, "Vivid TV News", nullptr, nullptr, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isAdultChannel(opt(c.group), QString::fromUtf8(c.name), opt(c.tvgId), opt(c.tvgName)), c.adult)
        << (c.group ? c.group : "-") << " | " << c.name << " | " << (c.tvgId ? c.tvgId : "-") << " | "
        << (c.tvgName ? c.tvgName : "-");
  }
}

// An empty list would make its lookups match nothing without any error, so the sizes are checked
// here. Only "above zero" is asked, which lets the lists change freely.
TEST(ContentFilter, ShipsBothBlocklists) {
  const AdultBlocklistSizes sizes = adultBlocklistSizes();
  EXPECT_GT(sizes.tvgIds, 0);
  EXPECT_GT(sizes.names, 0);
}
