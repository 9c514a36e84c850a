/*
 * Checks the list returned by kSourceCatalog() and the lookup by id. One pass over the list
 * gathers ids, URLs and section counts while testing the rules each section must keep; the totals
 * and a few entries at fixed positions are compared afterwards. The second test looks up one known
 * id, then several that must give null.
 */
#include "data/sources/source_catalog.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace solvane;

TEST(SourceCatalog, ShapeOfTheList) {
  const auto &list = kSourceCatalog();
  // Stops the test on a wrong size, since the indexes up to 29 used below would otherwise read
  // past a shorter list.
  ASSERT_EQ(list.size(), 38u);
  QSet<QString> ids;
  QSet<QString> urls;
  // Indexed by the numeric section value, so the enum must stay within 0 to 3.
  int bySection[4] = {};
  int on = 0;
  for (const CatalogSource &e : list) {
    ids.insert(e.id);
    urls.insert(e.url);
    ++bySection[int(e.section)];
    on += e.on ? 1 : 0;
    if (e.section == CatalogSection::categories) {
      ASSERT_TRUE(e.category);
      EXPECT_EQ(e.id, u"iptvorg-cat-"_qs + *e.category);
      EXPECT_EQ(e.url,
                QString::fromUtf16(kPlaylistIndexBase) + u"/categories/"_qs + *e.category + u".m3u"_qs);
      EXPECT_FALSE(e.nativeName);
    }
    if (e.section == CatalogSection::languages) {
      EXPECT_TRUE(e.id.startsWith(u"iptvorg-lang-"_qs));
      // "iptvorg-lang-" is 13 characters long, so mid(13) leaves the language code:
      // "iptvorg-lang-heb" gives "heb".
      EXPECT_EQ(e.url,
                QString::fromUtf16(kPlaylistIndexBase) + u"/languages/"_qs + e.id.mid(13) + u".m3u"_qs);
      EXPECT_EQ(e.id.mid(13).size(), 3);
      EXPECT_TRUE(e.nativeName);
      EXPECT_FALSE(e.on);
    }
    if (e.section == CatalogSection::israel) {
      EXPECT_TRUE(e.on);
      EXPECT_FALSE(e.category || e.nativeName || e.approxChannels);
    }
  }
  // Sets drop duplicates, so a full count proves that no id or URL occurs twice.
  EXPECT_EQ(ids.size(), 38);
  EXPECT_EQ(urls.size(), 38);
  EXPECT_EQ(bySection[0], 3);
  EXPECT_EQ(bySection[1], 26);
  EXPECT_EQ(bySection[2], 7);
  EXPECT_EQ(bySection[3], 2);
  EXPECT_EQ(on, 13);

  EXPECT_EQ(list.front().id, u"iptvorg-lang-heb"_qs);
  EXPECT_EQ(list[2].url,
            QString::fromUtf16(kFreeTvRawBase) + u"/Free-TV/IPTV/master/playlists/playlist_israel.m3u8"_qs);
  EXPECT_EQ(list[28].id, u"iptvorg-cat-general"_qs);
  EXPECT_EQ(list[28].approxChannels, 2800);
  EXPECT_EQ(list[29].nativeName, QString::fromUtf8("العربية"));
  EXPECT_EQ(list.back().id, u"iptvorg-all"_qs);
  EXPECT_EQ(list.back().url, QString::fromUtf16(kPlaylistIndexBase) + u"/index.m3u"_qs);
  EXPECT_EQ(list.back().approxChannels, 11500);
  EXPECT_EQ(toString(CatalogSection::languages), u"CatalogSection.languages"_qs);
}

TEST(SourceCatalog, ById) {
  const CatalogSource *news = catalogById(u"iptvorg-cat-news"_qs);
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->category, u"news"_qs);
  EXPECT_EQ(news->approxChannels, 1100);
  EXPECT_TRUE(news->on);
  // The match is exact: the first id differs from the one found above only in case.
  for (const QString &id : {u"IPTVORG-CAT-NEWS"_qs, u"user-adult"_qs, u"tovin-replacements"_qs})
    EXPECT_EQ(catalogById(id), nullptr);
  EXPECT_EQ(catalogById(std::optional<QString>()), nullptr);
}
