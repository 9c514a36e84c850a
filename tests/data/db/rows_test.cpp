/*
 * Checks the plain row structs and their companions without opening a database: their text and
 * JSON forms, equality, hashing and copying, and the column values a companion hands to a write. A
 * row holds a full record, while a companion tells an absent column from one that is present with
 * a null, and several checks rest on that difference. A channel keeps its own texts in one UTF-8
 * record, so its tests compare bytes and addresses as well as values.
 */
#include "data/db/rows.h"
#include "data/db/companions.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Built from wall-clock parts in the machine's own zone, so the text form reads 20:15:00 wherever
// the tests run, unlike a time made from epoch seconds.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

Source makeSource() {
  return Source{.id = 3,
                .name = QStringLiteral("Home"),
                .url = std::nullopt,
                .localPath = QStringLiteral("/p/x.m3u"),
                .enabled = true,
                .refreshHours = 24,
                .lastRefreshed = std::nullopt,
                .channelCount = 0,
                .epgUrls = std::nullopt,
                .lastError = std::nullopt,
                .createdAt = QDateTime::fromSecsSinceEpoch(1714594500),
                .catalogId = std::nullopt};
}

TEST(RowsTest, TextForms) {
  const Favorite fav{QStringLiteral("n:newsone"), QStringLiteral("News One"), 0,
                     local(2024, 5, 1, 20, 15, 0)};
  EXPECT_EQ(fav.toString(), QStringLiteral("Favorite(channelKey: n:newsone, name: News One, position: 0, "
                                           "addedAt: 2024-05-01 20:15:00.000)"));
  const QString src = makeSource().toString();
  EXPECT_TRUE(
      src.startsWith(QStringLiteral("Source(id: 3, name: Home, url: null, localPath: /p/x.m3u, "
                                    "enabled: true, refreshHours: 24, lastRefreshed: null")))
      << src.toStdString();
  // insert fills in the name alone. Assigning std::nullopt then makes lastError present with a
  // null, so it prints as null, while the untouched url prints as absent.
  auto c = SourcesCompanion::insert(QStringLiteral("A"));
  c.lastError = std::nullopt;
  const QString text = c.toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("SourcesCompanion(id: absent, name: A, url: absent")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("lastError: null"))) << text.toStdString();
}

TEST(RowsTest, EqualityHashAndCopy) {
  const Source a = makeSource();
  Source b = makeSource();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  b.lastRefreshed = QDateTime::fromSecsSinceEpoch(1);
  EXPECT_NE(a, b);

  Channel ch;
  ch.id = 9;
  ch.position = 4;
  ch.setName(u"X");
  // The argument lands in groupTitle; id 9 and position 4 carry over, and ch itself stays without
  // a group.
  const Channel copy = ch.copyWith(QStringLiteral("XXX"));
  EXPECT_EQ(copy.groupTitle, OptText(QStringLiteral("XXX")));
  EXPECT_EQ(copy.id, 9);
  EXPECT_EQ(copy.position, 4);
  EXPECT_FALSE(ch.groupTitle.has_value());
  EXPECT_NE(copy, ch);
  EXPECT_EQ(copy.copyWith(QStringLiteral("XXX")), copy);
}

TEST(RowsTest, JsonForms) {
  const auto j = makeSource().toJson();
  // JSON times are in milliseconds: the 1714594500 seconds given in makeSource come out times
  // 1000.
  EXPECT_EQ(j["createdAt"].get<std::int64_t>(), 1714594500000);
  EXPECT_TRUE(j["lastRefreshed"].is_null());
  EXPECT_TRUE(j["enabled"].get<bool>());
  // Every channel column, in column order.
  const auto cj = Channel{}.toJson();
  std::vector<std::string> keys;
  // The keys are taken as the object iterates them, so this passes only while toJson keeps
  // insertion order; an object sorted by key would fail with every column present.
  for (auto it = cj.begin(); it != cj.end(); ++it) keys.push_back(it.key());
  std::vector<std::string> fields;
  for (const channelcolumns::Column &c : channelcolumns::kColumns) fields.emplace_back(c.field);
  EXPECT_EQ(keys, fields);
}

TEST(RowsTest, ColumnsCarryOnlyPresentValues) {
  SourcesCompanion onlyEnabled;
  // False is a value like another: it must yield a column holding the integer 0, not be taken for
  // unset.
  onlyEnabled.enabled = false;
  const ColumnValues cols = onlyEnabled.toColumns();
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_STREQ(cols[0].first, "enabled");
  EXPECT_EQ(std::get<std::int64_t>(cols[0].second), 0);

  SourcesCompanion clear;
  clear.lastError = std::nullopt;  // present null
  // A null set on purpose still yields its column, with monostate as the value; that is how a
  // write can clear a stored text.
  ASSERT_EQ(clear.toColumns().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(clear.toColumns()[0].second));

  const auto h = StreamHealthCompanion::insert(QStringLiteral("u"), QStringLiteral("dead"),
                                               local(2024, 1, 1, 12, 0, 0, 999));
  // Times become whole seconds, so the 999 ms given above are cut off, not rounded up to 12:00:01.
  const ColumnValues hc = h.toColumns();
  ASSERT_EQ(hc.size(), 3u);  // no measures, no previous status, no count, no rowid
  EXPECT_STREQ(hc[2].first, "checked_at");
  EXPECT_EQ(std::get<std::int64_t>(hc[2].second), local(2024, 1, 1, 12, 0, 0).toSecsSinceEpoch());

  // With addedAt left absent, the column is not written and the table's own default can supply the
  // time.
  const auto fav = FavoritesCompanion::insert(QStringLiteral("k"), QStringLiteral("n"), 2);
  EXPECT_FALSE(fav.addedAt.present());
  EXPECT_FALSE(fav.rowid.present());
}

// A row's own texts live in one UTF-8 record: a text equal to the name
// takes the name's place, a logo handed out keeps the record alive, and
// setting one text, in any order, keeps the others.
TEST(RowsTest, ChannelTextsInOneRecord) {
  Channel row;
  // The texts go in as name, url, tvgId, tvgName and logo; the fourth repeats the first.
  row.setTexts(ChannelTexts({QAnyStringView(u"News"), QAnyStringView(u"http://a"), QAnyStringView(u"news.il"),
                             QAnyStringView(u"News"), std::nullopt}));
  EXPECT_EQ(row.name(), u"News");
  EXPECT_EQ(row.url(), u"http://a");
  EXPECT_EQ(row.tvgId(), std::optional<QStringView>(u"news.il"));
  // Compares addresses, not contents: both views must point at the same bytes of the record.
  EXPECT_EQ(row.tvgName()->bytes().data(), row.name().bytes().data());
  EXPECT_FALSE(row.logo());
  // UTF-8 as stored, read back by the UTF-16 rules; a leading mark is kept.
  Channel hebrew;
  hebrew.setName(u"\uFEFF\u05DB\u05D0\u05DF 11");
  EXPECT_EQ(hebrew.name().bytes(), "\xEF\xBB\xBF\xD7\x9B\xD7\x90\xD7\x9F 11");
  EXPECT_EQ(hebrew.name().toString(), u"\uFEFF\u05DB\u05D0\u05DF 11"_qs);
  EXPECT_EQ(hebrew.name(), QStringView(u"\uFEFF\u05DB\u05D0\u05DF 11"));

  SharedText logo;
  {
    Channel read;
    read.setName(u"News");
    read.setLogo(u"http://l.png");
    // The shared text is taken before the logo is cleared and before its row dies at the end of
    // the block, and must outlive both.
    logo = read.sharedText(channelcolumns::kLogo);
    read.setLogo(std::nullopt);
    EXPECT_FALSE(read.logo());
    EXPECT_EQ(read.name(), u"News");
  }
  EXPECT_EQ(logo.value_or(QString()), u"http://l.png"_qs);

  Channel same;
  // The same texts as in row, set one by one with the name last; equality, hash and text must not
  // depend on how the record was built.
  same.setTvgName(u"News");
  same.setTvgId(u"news.il");
  same.setUrl(u"http://a");
  same.setName(u"News");
  EXPECT_EQ(same, row);
  EXPECT_EQ(same.hashCode(), row.hashCode());
  EXPECT_EQ(same.toString(), row.toString());

  // Skips the N of "News" and takes three bytes, "ews". The argument points into the record being
  // replaced, so its bytes must be read before that record goes.
  same.setName(Utf8Text(same.name().bytes().data() + 1, 3));  // from a view of its own record
  EXPECT_EQ(same.name(), u"ews");
  EXPECT_EQ(same.tvgName(), std::optional<QStringView>(u"News"));
  EXPECT_NE(same, row);
  same.setTvgId(std::nullopt);
  EXPECT_FALSE(same.tvgId());
  EXPECT_TRUE(same.toJson()["tvgId"].is_null());
  EXPECT_EQ(same.toJson()["name"].get<std::string>(), "ews");
  EXPECT_TRUE(Channel{}.name().isEmpty());
  EXPECT_FALSE(Channel{}.tvgName());
}

// Equal repeated texts end up in one string; values stay as they were.
TEST(RowsTest, RepeatedTextsShareOneString) {
  std::vector<Channel> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].setName(QStringLiteral("Channel %1").arg(i));
    rows[i].groupTitle = QString::fromLatin1("News");  // a string of its own per row, as read
    rows[i].country = QString::fromLatin1(i == 2 ? "IL" : "US");
  }
  // A deep comparison needs the values from before the call, since sharing may change where a text
  // lives but not what it says.
  const std::vector<Channel> before = rows;
  shareRepeatedTexts(rows);
  EXPECT_EQ(rows, before);
  EXPECT_TRUE(rows[0].groupTitle.sharesWith(rows[2].groupTitle));
  EXPECT_TRUE(rows[0].country.sharesWith(rows[1].country));
  EXPECT_FALSE(rows[0].language.has_value());
}

}  // namespace
}  // namespace solvane
