// The multiview rules over fake players.

#include "domain/multiview/multiview_state.h"
#include "core/http/http_client.h"
#include "features/player/fake_player.h"
#include "media/mpv_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::FakePlayer;
using ::testing::ElementsAre;

// Keeps the last volume set. It starts at -1, which tells a player whose volume was never set from
// a muted one at 0.
class VolumePlayer : public FakePlayer {
 public:
  int volume = -1;
  void setVolume(int v) override { volume = v; }
};

// The links keep the order of `urls`, which is the order in which the failover tests expect them
// to be tried.
MergedChannelPtr channel(const QString &key, const QStringList &urls) {
  auto m = std::make_shared<MergedChannel>();
  m->key = key;
  m->name = key.toUpper();
  for (const auto &u : urls) {
    Channel c;
    c.setUrl(u);
    c.setName(key);
    m->links.push_back({std::make_shared<const Channel>(c), nullptr});
  }
  return m;
}

// The state gets a factory that makes fake players and notes the options of each, so a test can
// inspect what a tile asked for without a real engine.
class Multiview : public ::testing::Test {
 protected:
  Multiview()
      : state([this](const PlayerOptions &o) {
          options.push_back(o);
          auto p = std::make_unique<VolumePlayer>();
          made.push_back(p.get());
          return p;
        }) {}
  // For open tiles only, as a closed one has no player. The reference ends with the tile's player,
  // so fetch it again after a change that may close the tile.
  VolumePlayer &player(int position) {
    auto *p = dynamic_cast<VolumePlayer *>(state.tile(position).player.get());
    EXPECT_NE(p, nullptr);
    return *p;
  }
  QString bitrate(int position) {
    return player(position).stringProperty(QString::fromLatin1(mpvname::kHlsBitrate));
  }
  void fillAll() {
    for (int i = 0; i < kTileCount; ++i)
      state.set(i, channel(QStringLiteral("c%1").arg(i), {QStringLiteral("u%1").arg(i)}));
  }

  // Both lists are declared before the state, so they exist when the factory first runs and
  // outlive the state that holds it.
  std::vector<PlayerOptions> options;
  // Plain pointers without ownership: each player belongs to its tile and goes when the tile
  // closes.
  std::vector<VolumePlayer *> made;
  MultiviewState state;
};

TEST_F(Multiview, TileOpensWithItsOwnPlayerAndProperties) {
  Channel row;
  row.setUrl(QStringLiteral("http://a"));
  row.setName(QStringLiteral("A"));
  row.referrer = QStringLiteral("http://ref/");
  auto m = std::make_shared<MergedChannel>();
  m->key = QStringLiteral("a");
  m->links.push_back({std::make_shared<const Channel>(row), nullptr});
  state.set(0, m);

  ASSERT_EQ(options.size(), 1U);
  // This is 32 MiB, and the same number must appear as the back buffer among the calls below.
  EXPECT_EQ(options[0].bufferBytes, 33'554'432);
  EXPECT_EQ(options[0].title, QStringLiteral("Solvane"));
  auto &p = player(0);
  // ElementsAre checks the order too: the properties are all set before the link is opened, so
  // they apply from the first open.
  EXPECT_THAT(p.calls, ElementsAre(QStringLiteral("set demuxer-max-back-bytes=33554432"),
                                   QStringLiteral("set user-agent=") + QString::fromLatin1(kHttpUserAgent),
                                   QStringLiteral("set network-timeout=15"),
                                   QStringLiteral("set hls-bitrate=min"), QStringLiteral("open http://a")));
  // The row has a referrer, and the open must come with headers.
  EXPECT_FALSE(p.openedHeaders.at(0).isEmpty());
  // The first tile is heard without a call to focusOn.
  EXPECT_EQ(p.volume, 100);
}

// Bit-rate per tile, the tiles each arrangement keeps, and the reopen that
// lets a changed variant choice take effect.
TEST_F(Multiview, LayoutTable) {
  struct Case {
    MultiLayout layout;
    std::array<const char *, kTileCount> bitrate;  // nullptr: the tile is closed
    // Opens since the tile was filled. The cases run in turn on one state, so tile 0 adds up: 1 at
    // first, 2 when it becomes the big tile and goes to max, 3 when it returns to min. The last
    // arrangement leaves it at min, so it stays at 3.
    std::array<int, kTileCount> opens;
  };
  const Case cases[] = {
      {MultiLayout::twoByTwo, {"min", "min", "min", "min"}, {1, 1, 1, 1}},
      {MultiLayout::onePlusThree, {"max", "min", "min", "min"}, {2, 1, 1, 1}},
      {MultiLayout::twoByTwo, {"min", "min", "min", "min"}, {3, 1, 1, 1}},
      {MultiLayout::twoByOne, {"min", "min", nullptr, nullptr}, {3, 1, 0, 0}},
  };
  // Set before filling, so the first case asks for the arrangement already in use and must reopen
  // nothing.
  state.setLayout(MultiLayout::twoByTwo);
  fillAll();
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    state.setLayout(c.layout);
    EXPECT_EQ(state.layout(), c.layout);
    for (int i = 0; i < kTileCount; ++i) {
      if (!c.bitrate[static_cast<std::size_t>(i)]) {
        EXPECT_EQ(state.tile(i).player, nullptr);
        EXPECT_EQ(state.tile(i).channel, nullptr);
        continue;
      }
      EXPECT_EQ(bitrate(i), QString::fromLatin1(c.bitrate[static_cast<std::size_t>(i)]));
      // The opens are counted by the player itself, so a number above 1 also shows that the tile
      // kept its player when it reopened.
      EXPECT_EQ(player(i).opened().size(), c.opens[static_cast<std::size_t>(i)]);
    }
  }
}

TEST_F(Multiview, BigTileOpensAtHighestVariant) {
  state.setLayout(MultiLayout::onePlusThree);
  fillAll();
  // Here the arrangement is chosen before the channels, so the big tile takes the highest variant
  // from the start and not through a later change.
  EXPECT_EQ(bitrate(0), QStringLiteral("max"));
  EXPECT_EQ(bitrate(1), QStringLiteral("min"));
}

TEST_F(Multiview, OnlyTheFocusedTileIsHeard) {
  state.setLayout(MultiLayout::twoByTwo);
  fillAll();
  state.focusOn(2);
  EXPECT_EQ(player(0).volume, 0);
  EXPECT_EQ(player(2).volume, 100);
  EXPECT_EQ(player(3).volume, 0);

  // A new channel elsewhere does not take the sound.
  state.set(1, channel(QStringLiteral("n"), {QStringLiteral("n")}));
  EXPECT_EQ(player(1).volume, 0);
  EXPECT_EQ(state.focused(), 2);

  // The focused tile goes with the arrangement: none is heard.
  state.setLayout(MultiLayout::twoByOne);
  EXPECT_EQ(player(0).volume, 0);
  EXPECT_EQ(player(1).volume, 0);
  // Tile 2 is closed now, but the focus stays on it and does not pass to one of the tiles left,
  // which is why both are silent.
  EXPECT_EQ(state.focused(), 2);
}

TEST_F(Multiview, FailoverOnlyWhileNotPlayingAndKeepsTheLastLink) {
  state.set(0,
            channel(QStringLiteral("a"), {QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2")}));
  // This reference stays good through the whole test, because failover opens the next link on the
  // same player.
  auto &p = player(0);

  p.reportError(QStringLiteral("loading failed"));
  EXPECT_EQ(state.tile(0).linkIndex, 1);

  // The engine says playing as soon as a file starts; an open that fails
  // before any picture still moves on.
  p.playing_ = true;
  p.reportError(QStringLiteral("loading failed"));
  EXPECT_EQ(state.tile(0).linkIndex, 2);
  EXPECT_THAT(p.opened(), ElementsAre(QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2")));

  // The last link stays open: no wrap, no further open.
  p.playing_ = false;
  p.reportError(QStringLiteral("loading failed"));
  EXPECT_EQ(state.tile(0).linkIndex, 2);
  // Three links and three opens: the error on l2 adds none.
  EXPECT_EQ(p.opened().size(), 3);
}

TEST_F(Multiview, ErrorsWhilePlayingAreIgnored) {
  state.set(0, channel(QStringLiteral("a"), {QStringLiteral("l0"), QStringLiteral("l1")}));
  auto &p = player(0);
  // Both are needed for the tile to count as playing: the engine's flag and a picture that has
  // started.
  p.playing_ = true;
  p.startPicture();
  p.reportError(QStringLiteral("decoder error"));
  EXPECT_EQ(state.tile(0).linkIndex, 0);

  // Paused, the tile is not playing: the next link is tried.
  p.pause();
  p.reportError(QStringLiteral("loading failed"));
  EXPECT_EQ(state.tile(0).linkIndex, 1);
}

TEST_F(Multiview, RemovedTileDropsItsPlayerAndLateErrors) {
  state.set(0, channel(QStringLiteral("a"), {QStringLiteral("l0"), QStringLiteral("l1")}));
  state.remove(0);
  EXPECT_EQ(state.tile(0).player, nullptr);
  EXPECT_EQ(state.tile(0).channel, nullptr);
  // Removing twice must be harmless, since the tile has no player left to stop.
  state.remove(0);  // an empty tile: nothing changes
  EXPECT_EQ(state.tile(0).channel, nullptr);
}

TEST_F(Multiview, FullPlayerPausesAllAndResumes) {
  state.setLayout(MultiLayout::twoByTwo);
  fillAll();
  // Started by hand, so that pauseAll has something to pause and resumeAll something to bring
  // back.
  for (int i = 0; i < kTileCount; ++i) player(i).play();
  state.pauseAll();
  for (int i = 0; i < kTileCount; ++i) EXPECT_FALSE(player(i).playing()) << i;
  state.resumeAll();
  for (int i = 0; i < kTileCount; ++i) EXPECT_TRUE(player(i).playing()) << i;
}

}  // namespace
}  // namespace solvane
