/*
 * Offers four catch-up sources for a finished programme to playCatchup and checks which of them
 * reach the player's opened signal.
 */
#include "domain/guide/catchup_player.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Only a network address reaches the file player, which also opens local files.
TEST(PlayCatchup, OpensOnlyNetworkAddresses) {
  const struct {
    const char *source;
    bool opens;
  } cases[] = {
      {"http://s/replay?start={utc}", true},
      {"file:///etc/passwd?{utc}", false},
      {"/srv/replay/{utc}.ts", false},
      {"av://lavfi:sine", false},
  };
  ProviderScope scope;
  std::optional<CatchupRequest> opened;
  QObject::connect(scope.read(catchupPlayerProvider).get(), &CatchupPlayer::opened,
                   [&](const CatchupRequest &r) { opened = r; });
  EpgProgram programme;
  programme.title = QStringLiteral("News");
  // The programme ran from an hour to half an hour ago, so it is over and well within the one day
  // of catch-up set below.
  programme.start = QDateTime::currentDateTime().addSecs(-3600);
  programme.stop = programme.start.addSecs(1800);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    Channel row;
    row.setName(QStringLiteral("K"));
    row.setUrl(QStringLiteral("http://s/live.m3u8"));
    row.catchupType = QStringLiteral("default");
    row.catchupDays = 1;
    row.catchupSource = QString::fromUtf8(c.source);
    MergedChannel channel;
    channel.key = QStringLiteral("k");
    channel.name = QStringLiteral("K");
    channel.links.push_back({std::make_shared<const Channel>(row), nullptr});
    // Clears the request of the case before, which would otherwise look like an opening in a case
    // that must not open.
    opened.reset();
    EXPECT_EQ(playCatchup(scope, channel, programme), c.opens);
    EXPECT_EQ(opened.has_value(), c.opens);
    if (opened) {
      // Only the fixed part up to "start=" is compared, as the programme's times depend on when
      // the test runs.
      EXPECT_TRUE(opened->url.startsWith(QStringLiteral("http://s/replay?start=")))
          << opened->url.toStdString();
    }
  }
}

}  // namespace
}  // namespace solvane
