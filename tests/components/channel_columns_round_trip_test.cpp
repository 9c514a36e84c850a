// Every column a playlist gives, from the M3U text through a real database
// file and the merge to the channel grid: one case per column.
#include "components/channel_grid_model.h"
#include "data/channels/channel_merge.h"
#include "data/db/app_database.h"
#include "data/db/channel_columns.h"
#include "data/m3u/m3u_parser.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

namespace solvane {
namespace {

using json = nlohmann::ordered_json;

struct Case {
  const char *column;
  const char *attribute;  // on the #EXTINF line, before the comma
  json stored;            // the row's field as its JSON form gives it
  std::optional<ChannelGridModel::Roles> role = std::nullopt;
  const char *shown = nullptr;  // the card's text for that role
};

// Texts outside ASCII where a playlist has them, so UTF-8 is kept as it is.
const Case kCases[] = {
    {"name", "", "Kan 11 \u2606", ChannelGridModel::NameRole, "Kan 11 \u2606"},
    {"url", "", "http://127.0.0.1/live/kan11.m3u8"},
    {"tvg_id", R"(tvg-id="Kan11.IL@HD")", "Kan11.IL@HD", ChannelGridModel::KeyRole, "kan11.il"},
    {"tvg_name", R"(tvg-name="כאן 11")", "כאן 11"},
    {"logo", R"(tvg-logo="http://127.0.0.1/logos/kan.png")", "http://127.0.0.1/logos/kan.png",
     ChannelGridModel::LogoRole, "http://127.0.0.1/logos/kan.png"},
    {"group_title", R"(group-title="חדשות;News")", "חדשות;News"},
    {"language", R"(tvg-language="heb")", "heb"},
    {"country", R"(tvg-country="IL")", "IL"},
    {"user_agent", "http-user-agent=\"Player/1.0 (Linux)\"", "Player/1.0 (Linux)"},
    {"referrer", R"(http-referrer="http://127.0.0.1/ref")", "http://127.0.0.1/ref"},
    {"catchup_type", R"(catchup="Shift")", "shift"},
    {"catchup_days", R"(catchup-days="3")", 3},
    {"catchup_source", R"(catchup-source="?utc={utc}")", "?utc={utc}"},
};

const Case *caseOf(const char *column) {
  const auto it = std::find_if(std::begin(kCases), std::end(kCases),
                               [column](const Case &c) { return std::strcmp(c.column, column) == 0; });
  return it == std::end(kCases) ? nullptr : it;
}

bool fromPlaylist(const channelcolumns::Column &c) {
  return c.kind != channelcolumns::Kind::Key && c.kind != channelcolumns::Kind::Int;
}

TEST(ChannelColumns, EveryColumnTravelsFromThePlaylistToTheGrid) {
  QByteArray line = "#EXTINF:-1";
  for (const Case &c : kCases) {
    if (*c.attribute) line += QByteArray(" ") + c.attribute;
  }
  const QByteArray text = "#EXTM3U\n" + line + ",Kan 11 \u2606\n" + "http://127.0.0.1/live/kan11.m3u8\n" +
                          "#EXTINF:-1,Bare\nhttp://127.0.0.1/live/bare.m3u8\n";
  M3uPlaylist playlist = parseM3uBytes(text);
  ASSERT_EQ(playlist.entries.size(), 2u);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  AppDatabase db(dir.filePath(QStringLiteral("tovin.sqlite")));
  const std::int64_t source = test::await(db.addSource(SourcesCompanion::insert(QStringLiteral("S"))));
  test::await(db.replaceChannels(source, std::move(playlist.entries)));
  std::vector<Channel> rows = test::await(db.allChannels());
  ASSERT_EQ(rows.size(), 2u);
  std::sort(rows.begin(), rows.end(),
            [](const Channel &a, const Channel &b) { return a.position < b.position; });

  const MergedChannelList merged = mergeChannels(rows, HealthByUrl());
  ASSERT_EQ(merged.size(), 2u);
  ChannelGridModel grid;
  grid.showChannels(std::make_shared<const MergedChannelList>(merged), {});
  ASSERT_EQ(grid.rowCount(), 2);

  const json stored = rows[0].toJson();
  const json linked = merged[0]->links.front().channel->toJson();
  const json bare = rows[1].toJson();
  for (const channelcolumns::Column &column : channelcolumns::kColumns) {
    if (!fromPlaylist(column)) continue;
    SCOPED_TRACE(column.name);
    const Case *c = caseOf(column.name);
    ASSERT_NE(c, nullptr) << "a column the playlist gives needs a case here";
    EXPECT_EQ(stored[column.field], c->stored);
    EXPECT_EQ(linked[column.field], c->stored);
    // A bare entry has the texts every row has, and nothing else.
    EXPECT_EQ(bare[column.field].is_null(), column.kind != channelcolumns::Kind::Packed);
    // The card reads every column of the best row by name, and the shown roles as they are shown.
    const int columnRole = ChannelGridModel::FirstColumnRole + int(&column - channelcolumns::kColumns);
    const QVariant value = grid.data(grid.index(0), columnRole);
    if (c->stored.is_number())
      EXPECT_EQ(value.toLongLong(), c->stored.get<std::int64_t>());
    else
      EXPECT_EQ(value.toString().toStdString(), c->stored.get<std::string>());
    EXPECT_EQ(grid.data(grid.index(1), columnRole).isNull(), column.kind != channelcolumns::Kind::Packed);
    if (c->role) {
      EXPECT_EQ(grid.data(grid.index(0), *c->role).toString(), QString::fromUtf8(c->shown));
    }
  }
  EXPECT_EQ(httpHeaders(rows[0]), TextHeaders({{u"User-Agent"_qs, u"Player/1.0 (Linux)"_qs},
                                               {u"Referer"_qs, u"http://127.0.0.1/ref"_qs}}));
  EXPECT_EQ(merged[0]->groups, u"חדשות;News"_qs);
  EXPECT_EQ(grid.data(grid.index(1), ChannelGridModel::LogoRole).toString(), QString());
}

}  // namespace
}  // namespace solvane
