// The player's keys, back rules, gestures, channel switching, typed numbers
// and sleep timer over the real playback rules, a fake player and timers
// moved by hand.

#include "domain/player/player_input.h"
#include "domain/player/channel_playback.h"
#include "domain/player/player_overlays.h"
#include "features/player/fake_parts.h"
#include "features/player/fake_player.h"

#include <gtest/gtest.h>

#include <functional>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::FakeCaptions;
using test::FakeFinder;
using test::FakePlayer;
using test::FakeServices;
using test::ManualClock;
using test::Texts;

MergedChannelList channels(int count, int links = 1) {
  MergedChannelList out;
  for (int i = 0; i < count; ++i) {
    auto m = std::make_shared<MergedChannel>();
    m->key = QStringLiteral("k%1").arg(i + 1);
    m->name = QStringLiteral("Channel %1").arg(i + 1);
    for (int l = 0; l < links; ++l) {
      Channel row;
      row.setUrl(QStringLiteral("http://s/%1/%2").arg(i + 1).arg(l));
      m->links.push_back({std::make_shared<const Channel>(row), nullptr});
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Stands in for the page around the player. Focus is reduced to one flag: pageFocus true means the
// page itself holds it, false means a control or a list row does, which is how focusing the play
// button shows up in the checks.
struct FakeHost : PlayerInputHost {
  bool tv = false;
  bool pageFocus = true;
  int closes = 0;
  // Keeps the requests in order, so a test sees a missing or a doubled request as well as the last
  // one.
  std::vector<bool> fullscreenCalls;
  // Wall time for now(). It is separate from the ManualClock that fires the timers: advancing one
  // leaves the other where it was, and a test that needs both moves both.
  QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  bool isTv() override { return tv; }
  bool pageHasFocus() override { return pageFocus; }
  void focusPage() override { pageFocus = true; }
  void focusPlayButton() override { pageFocus = false; }
  void setFullscreen(bool on) override { fullscreenCalls.push_back(on); }
  void closePage() override { ++closes; }
  QDateTime now() override { return clock; }
};

// Public: the key table's checks take the fixture as an argument.
class PlayerInputTest : public ::testing::Test {
 public:
  // Starts a fresh playback and input over the same fakes. The player, host and clock keep what
  // earlier calls left in them, so a test that calls this repeatedly resets those itself when it
  // matters. The old input goes first because it refers to the playback replaced next.
  void begin(MergedChannelList list, int index = 0) {
    input.reset();
    playback = std::make_unique<ChannelPlayback>(
        ChannelPlayback::Parts{&player, services, finder, &captions, &clock, &texts}, std::move(list), index);
    // Started only after the assignment above has destroyed the previous playback. That one stops
    // the shared player as it goes, and a stop arriving after this start would hit the new stream.
    playback->start();
    input = std::make_unique<PlayerInput>(*playback, host, clock, texts);
    input->overlays().showControls();  // as the page does when it opens
  }
  // Returns whether the input consumed the key. False means it is left to whatever holds the
  // focus, such as a list row or a button.
  bool key(int k, bool repeat = false) { return input->handleKey(k, Qt::NoModifier, repeat); }
  // Empty when nothing was opened since player.calls was last cleared; the check also keeps last()
  // off an empty list.
  [[nodiscard]] QString lastOpened() const {
    return player.opened().isEmpty() ? QString() : player.opened().last();
  }

  // Declaration order matters here: members are destroyed in reverse, so input goes first, then
  // playback, and the player, clock, captions, texts and host they point to are still alive while
  // they shut down.
  ManualClock clock;
  FakePlayer player;
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  std::shared_ptr<FakeFinder> finder = std::make_shared<FakeFinder>();
  FakeCaptions captions;
  Texts texts;
  FakeHost host;
  std::unique_ptr<ChannelPlayback> playback;
  std::unique_ptr<PlayerInput> input;
};

// Each row runs on its own playback of five channels at index 2, so a step up reads as 1, a step
// down as 3, and 2 means the key switched nothing.
TEST_F(PlayerInputTest, KeyTable) {
  // The state the key arrives in. plain is what begin() leaves: windowed, controls up, page
  // focused, no list.
  enum Setup { plain, zapOpen, controlFocused, controlsHidden, tvMode, fullscreen };
  struct Case {
    const char *name;
    Setup setup;
    int key;
    bool handled;
    std::function<void(PlayerInputTest &)> check;
  };
  const Case cases[] = {
      {"C closes the open list", zapOpen, Qt::Key_C, true,
       [](auto &t) { EXPECT_FALSE(t.input->overlays().zapOpen()); }},
      {"other keys go to the open list", zapOpen, Qt::Key_Down, false,
       [](auto &t) {
         EXPECT_TRUE(t.input->overlays().zapOpen());
         // Down moves within the list here; the playing channel must stay, unlike Down on the
         // page.
         EXPECT_EQ(t.playback->index(), 2);
       }},
      {"Escape goes to the open list", zapOpen, Qt::Key_Escape, false,
       [](auto &t) { EXPECT_EQ(t.host.closes, 0); }},
      {"C opens the list", plain, Qt::Key_C, true,
       [](auto &t) {
         EXPECT_TRUE(t.input->overlays().zapOpen());
         EXPECT_FALSE(t.input->overlays().controlsVisible());
       }},
      {"Guide opens the list", plain, Qt::Key_Guide, true,
       [](auto &t) { EXPECT_TRUE(t.input->overlays().zapOpen()); }},
      {"a digit types with a control focused", controlFocused, Qt::Key_7, true,
       [](auto &t) { EXPECT_EQ(t.input->digits(), "7"); }},
      {"Enter is the focused control's", controlFocused, Qt::Key_Return, false,
       [](auto &t) { EXPECT_FALSE(t.host.pageFocus); }},
      {"arrows are focus traversal's", controlFocused, Qt::Key_Down, false,
       [](auto &t) { EXPECT_EQ(t.playback->index(), 2); }},
      {"Space still toggles play", controlFocused, Qt::Key_Space, true,
       [](auto &t) { EXPECT_TRUE(t.player.playing_); }},
      {"Enter on the page focuses play", controlsHidden, Qt::Key_Enter, true,
       [](auto &t) {
         EXPECT_TRUE(t.input->overlays().controlsVisible());
         EXPECT_FALSE(t.host.pageFocus);
       }},
      {"Select on the page focuses play", plain, Qt::Key_Select, true,
       [](auto &t) { EXPECT_FALSE(t.host.pageFocus); }},
      {"Tab on the page shows the controls and focuses play", controlsHidden, Qt::Key_Tab, true,
       [](auto &t) {
         EXPECT_TRUE(t.input->overlays().controlsVisible());
         EXPECT_FALSE(t.host.pageFocus);
       }},
      {"Tab among the controls is focus traversal's", controlFocused, Qt::Key_Tab, false,
       [](auto &t) { EXPECT_TRUE(t.input->overlays().controlsVisible()); }},
      {"K toggles play", controlsHidden, Qt::Key_K, true,
       [](auto &t) {
         EXPECT_TRUE(t.player.playing_);
         EXPECT_TRUE(t.input->overlays().controlsVisible());
       }},
      {"Up is the previous channel", plain, Qt::Key_Up, true,
       [](auto &t) { EXPECT_EQ(t.playback->index(), 1); }},
      {"Page Up is the previous channel", plain, Qt::Key_PageUp, true,
       [](auto &t) { EXPECT_EQ(t.playback->index(), 1); }},
      {"Channel Down is the next", plain, Qt::Key_ChannelDown, true,
       [](auto &t) { EXPECT_EQ(t.playback->index(), 3); }},
      {"Left opens the list in TV mode", tvMode, Qt::Key_Left, true,
       [](auto &t) { EXPECT_TRUE(t.input->overlays().zapOpen()); }},
      {"Right seeks outside TV mode", controlsHidden, Qt::Key_Right, true,
       [](auto &t) {
         EXPECT_EQ(t.player.calls.last(), "play");  // a paused player plays on after the seek
         // From 40 a full step of 10 s, the step Left takes to 30 in the next row, would reach 50,
         // the end of the buffer. The seek stops at 49 instead, the same point that L goes to.
         EXPECT_TRUE(t.player.calls.contains("seek 49.0000"));
         EXPECT_TRUE(t.input->overlays().controlsVisible());
       }},
      {"Left seeks back", plain, Qt::Key_Left, true,
       [](auto &t) { EXPECT_TRUE(t.player.calls.contains("seek 30.0000")); }},
      {"L goes live", plain, Qt::Key_L, true,
       [](auto &t) { EXPECT_TRUE(t.player.calls.contains("seek 49.0000")); }},
      {"F enters full screen", controlsHidden, Qt::Key_F, true,
       [](auto &t) {
         EXPECT_TRUE(t.input->fullscreen());
         EXPECT_EQ(t.host.fullscreenCalls, std::vector<bool>{true});
         EXPECT_TRUE(t.input->overlays().controlsVisible());
       }},
      {"M mutes", plain, Qt::Key_M, true, [](auto &t) { EXPECT_TRUE(t.input->muted()); }},
      {"Escape in full screen only leaves it", fullscreen, Qt::Key_Escape, true,
       [](auto &t) {
         EXPECT_FALSE(t.input->fullscreen());
         EXPECT_EQ(t.host.closes, 0);
       }},
      {"Escape windowed closes", plain, Qt::Key_Escape, true, [](auto &t) { EXPECT_EQ(t.host.closes, 1); }},
      {"an unknown key", plain, Qt::Key_Z, false, [](auto &t) { EXPECT_EQ(t.player.opened().size(), 1); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so the reference held by the previous case's input stays good until
    // begin() replaces it.
    host = FakeHost{};
    player.calls.clear();
    // Paused at the start, so a play toggle shows as playing_ turning true. Position 40 and buffer
    // end 50 are the base of the seek numbers in the table.
    player.playing_ = false;
    player.position_ = 40;
    player.bufferedEnd_ = 50;
    begin(channels(5), 2);
    // Has to follow begin(), which builds a new input with the controls showing and would undo a
    // list, hidden controls or full screen set up earlier.
    switch (c.setup) {
      case plain: break;
      case zapOpen: input->overlays().openZap(); break;
      case controlFocused: host.pageFocus = false; break;
      case controlsHidden: input->overlays().hideControls(); break;
      case tvMode: host.tv = true; break;
      case fullscreen: input->toggleFullscreen(); break;
    }
    EXPECT_EQ(key(c.key), c.handled);
    c.check(*this);
  }
}

// The engine lets go of an on-demand stream at its end and drops its length.
TEST_F(PlayerInputTest, AnOnDemandStreamThatEndedPlaysAndSeeksAgain) {
  struct Case {
    const char *name;
    std::function<void(PlayerInputTest &)> act;
    const char *seek;  // after the stream opened again, or none
  };
  // With a length of 120 s, Left from the end gives 120 - 10 = 110 and 30 s behind gives 120 - 30
  // = 90. Plain play expects no seek, since the reopened stream starts at the beginning anyway.
  const Case cases[] = {
      {"Play starts from the beginning", [](auto &t) { t.input->playOrPause(); }, nullptr},
      {"Space too", [](auto &t) { EXPECT_TRUE(t.key(Qt::Key_Space)); }, nullptr},
      {"Left seeks back from the end",
       [](auto &t) {
         t.input->overlays().hideControls();
         EXPECT_TRUE(t.key(Qt::Key_Left));
       },
       "seek 110.0000"},
      {"the bar seeks", [](auto &t) { t.playback->seekBehind(30s); }, "seek 90.0000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The fake player is shared by the cases, so the flag is put back before the stream reports
    // itself as on demand.
    player.onDemand_ = false;
    begin(channels(1));
    player.reportOnDemand(120);
    player.reportTimes(119.9, 120);
    player.startPicture();
    // From here the player no longer knows the length. The 120 s window expected below therefore
    // has to come from what the playback remembered of the earlier reports.
    player.duration_ = 0;
    player.reportPlaying(false);
    player.reportEnd();
    // The rest of the case is about leaving the finished state, so it stops here if that state was
    // not reached.
    ASSERT_TRUE(playback->finished());
    EXPECT_TRUE(playback->status().onDemand);
    EXPECT_EQ(playback->status().window, 120s);
    EXPECT_EQ(playback->status().behind, 0s);

    // Empties the record of opened streams too, so the check after the action counts only what the
    // action opened.
    player.calls.clear();
    player.onDemand_ = false;  // until the reopened stream reports
    c.act(*this);
    EXPECT_EQ(player.opened(), QStringList{"http://s/1/0"});
    EXPECT_FALSE(playback->finished());
    // The bar stays while the stream opens again.
    EXPECT_TRUE(playback->status().onDemand);
    EXPECT_EQ(playback->status().window, 120s);
    // The seek has to wait for the picture: one sent earlier, while the stream was still opening,
    // is wiped here and the comparison below would fail.
    player.calls.clear();
    player.startPicture();
    // Compares the whole list of seeks, so a second seek fails the case just as a missing one
    // does.
    EXPECT_EQ(player.calls.filter(QStringLiteral("seek")),
              c.seek ? QStringList{QString::fromLatin1(c.seek)} : QStringList{});
  }
}

TEST_F(PlayerInputTest, TheFirstSelectOverTheErrorViewTriesAgain) {
  for (const int k : {Qt::Key_Return, Qt::Key_Select}) {
    SCOPED_TRACE(k);
    begin(channels(1));
    // No picture is ever reported, and the finder's empty answer offers no other link, which
    // leaves the playback failed. The event loop runs once before failed() is read so that work
    // queued by the answer is done.
    clock.advance(25s);
    finder->answer({});
    QCoreApplication::processEvents();
    ASSERT_TRUE(playback->failed());
    // Select must work from the bare page, with no control up or focused, so both are pinned down
    // before the key.
    input->overlays().hideControls();
    ASSERT_TRUE(host.pageFocus);
    player.calls.clear();
    EXPECT_TRUE(key(k));
    EXPECT_EQ(player.opened(), QStringList{"http://s/1/0"});
    EXPECT_FALSE(playback->failed());
    EXPECT_TRUE(input->overlays().controlsVisible());
    EXPECT_FALSE(host.pageFocus);  // on the error view's first button
    // Away from the error view Select only shows the controls.
    input->overlays().hideControls();
    player.calls.clear();
    // Enter with a control focused is left to that control, so the true result also shows that
    // hiding the controls gave the focus back to the page after the retry had moved it to a
    // button.
    EXPECT_TRUE(key(k));
    EXPECT_TRUE(player.opened().isEmpty());
  }
}

TEST_F(PlayerInputTest, RepeatsAreNeverHandledAndFocusedControlsKeepTheControlsUp) {
  begin(channels(3));
  // A held key must neither run through the channels nor type digits, so both kinds are tried.
  EXPECT_FALSE(key(Qt::Key_Down, true));
  EXPECT_FALSE(key(Qt::Key_5, true));
  EXPECT_EQ(playback->index(), 0);
  EXPECT_TRUE(input->digits().isEmpty());

  host.pageFocus = false;
  // The controls came up at 0 s and would hide at 4 s. Left at 3 s is not consumed but still
  // restarts the wait, so they are up at 6 s and gone at 7 s. Hiding them also hands the focus
  // back to the page, as the focused control is no longer on screen.
  clock.advance(3s);
  EXPECT_FALSE(key(Qt::Key_Left));  // re-arms the 4 s
  clock.advance(3s);
  EXPECT_TRUE(input->overlays().controlsVisible());
  clock.advance(1s);
  EXPECT_FALSE(input->overlays().controlsVisible());
  EXPECT_TRUE(host.pageFocus);
}

TEST_F(PlayerInputTest, FullScreenThenWindowedEscape) {
  begin(channels(2));
  EXPECT_TRUE(key(Qt::Key_F));
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(host.closes, 0);
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(host.fullscreenCalls, (std::vector<bool>{true, false}));
  // The end step leaves a full screen still on.
  input->toggleFullscreen();
  // The history grows by true from the toggle and false from end(), which has to give the window
  // back in its normal state.
  input->end();
  EXPECT_EQ(host.fullscreenCalls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(PlayerInputTest, BackRules) {
  struct Case {
    bool tv;
    bool controls;
    bool zap;
    bool closes;
    // Checked only for rows where the page stays open.
    bool controlsAfter;
  };
  // An open list takes the back press first, in either mode. Without one, TV mode spends the press
  // on hiding the controls if they are up, and any remaining case closes the page. Outside TV mode
  // visible controls do not hold the page open.
  const Case cases[] = {
      {false, true, false, true, true},   {false, false, false, true, false},
      {false, false, true, false, false}, {true, false, false, true, false},
      {true, true, false, false, false},  {true, false, true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "tv " << c.tv << " controls " << c.controls << " zap " << c.zap);
    host = FakeHost{};
    host.tv = c.tv;
    begin(channels(3));
    // begin() leaves the controls up, so the rows without them have to hide them first.
    if (!c.controls) input->overlays().hideControls();
    if (c.zap) input->overlays().openZap();
    input->requestBack();
    EXPECT_EQ(host.closes, c.closes ? 1 : 0);
    EXPECT_FALSE(input->overlays().zapOpen());
    if (!c.closes) {
      EXPECT_EQ(input->overlays().controlsVisible(), c.controlsAfter);
    }
  }
  // TV mode: Escape with the controls up hides them; the second closes.
  host = FakeHost{};
  host.tv = true;
  begin(channels(3));
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(host.closes, 0);
  EXPECT_FALSE(input->overlays().controlsVisible());
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(host.closes, 1);
}

TEST_F(PlayerInputTest, StepsWrapWithTheBannerAndOneChannelDoesNothing) {
  // Up from index 0 wraps to 2, the last of three, and Down from there wraps back to 0.
  begin(channels(3));
  input->overlays().hideControls();
  key(Qt::Key_Up);
  EXPECT_EQ(playback->index(), 2);
  EXPECT_EQ(lastOpened(), "http://s/3/0");
  EXPECT_EQ(input->overlays().bannerName(), "Channel 3");
  EXPECT_TRUE(input->overlays().bannerShown());
  key(Qt::Key_Down);
  EXPECT_EQ(playback->index(), 0);
  // The banner lasts 4 s from the switch: still there at 3999 ms, gone at 4000 ms.
  clock.advance(3999ms);
  EXPECT_TRUE(input->overlays().bannerName());
  clock.advance(1ms);
  EXPECT_FALSE(input->overlays().bannerName());
  input->overlays().showControls();
  key(Qt::Key_Down);
  EXPECT_FALSE(input->overlays().bannerShown());  // the controls cover it

  player.calls.clear();
  begin(channels(1));
  key(Qt::Key_Down);
  key(Qt::Key_Up);
  input->dragEnded(-900);
  // The one open comes from begin(). With a single channel, wrapping would lead back to the same
  // one, and reopening it would interrupt the picture for nothing. The drag of -900 is fast enough
  // to switch if there were another channel.
  EXPECT_EQ(player.opened().size(), 1u);
  EXPECT_FALSE(input->overlays().bannerName());
}

TEST_F(PlayerInputTest, FlingsSwitchAndSlowDragsDoNot) {
  begin(channels(5), 2);
  // The pairs run in sequence on one playback, each starting from the index the last one left: 2,
  // 3, 3, 2, 2. A negative velocity means the next channel, a positive one the previous, and the
  // speed must exceed 250; exactly 250 does nothing.
  for (const auto &[velocity, index] : {std::pair{-250.0, 2}, std::pair{-251.0, 3}, std::pair{250.0, 3},
                                        std::pair{251.0, 2}, std::pair{0.0, 2}}) {
    input->dragEnded(velocity);
    EXPECT_EQ(playback->index(), index) << velocity;
  }
}

TEST_F(PlayerInputTest, TypedNumbers) {
  begin(channels(3000));
  // Pauses of 1400 ms stay under the 1500 ms that commit a number, so the digits run together.
  // Only the last four are kept: 12345 becomes 2345.
  for (int d : {1, 2, 3, 4, 5}) {
    key(Qt::Key_0 + d);
    clock.advance(1400ms);
  }
  EXPECT_EQ(input->digits(), "2345");
  EXPECT_EQ(playback->notice(), QStringLiteral("▸ 2345"));
  // 1400 ms have already passed since the last digit. 99 more make 1499, still waiting, and the
  // final one reaches 1500. Number 2345 then selects index 2344, as numbers count from 1.
  clock.advance(99ms);
  EXPECT_EQ(playback->index(), 0);
  clock.advance(1ms);
  EXPECT_EQ(playback->index(), 2344);
  EXPECT_TRUE(input->digits().isEmpty());

  struct Case {
    QString typed;
    int count;
    int index;  // afterwards
  };
  // Channel 0 does not exist however many zeros are typed, and 6 lies past a list of five; both
  // leave index 1 playing. A leading zero is ignored, so 05 is channel 5 at index 4. With one
  // channel, typing 1 does nothing.
  const Case cases[] = {{"0", 5, 1}, {"000", 5, 1}, {"6", 5, 1}, {"05", 5, 4}, {"1", 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    begin(channels(c.count), c.count > 1 ? 1 : 0);
    // begin() does not clear the player's record, so opens from earlier cases are still in it and
    // the check compares against this count.
    const auto opens = player.opened().size();
    for (QChar ch : c.typed) key(Qt::Key_0 + ch.digitValue());
    clock.advance(1500ms);
    EXPECT_EQ(playback->index(), c.index);
    if (c.index == (c.count > 1 ? 1 : 0)) {
      EXPECT_EQ(player.opened().size(), opens);
    }
  }

  // The current number reopens the channel at its first link.
  begin(channels(3, 2), 1);
  // Moves the playback to its second link, so the return to link 0 below can be told apart from
  // doing nothing.
  playback->onLinkFailed();
  ASSERT_EQ(playback->linkIndex(), 1);
  key(Qt::Key_2);
  clock.advance(1500ms);
  EXPECT_EQ(playback->linkIndex(), 0);
  EXPECT_EQ(lastOpened(), "http://s/2/0");
  EXPECT_EQ(input->overlays().bannerName(), "Channel 2");
}

TEST_F(PlayerInputTest, ZapListPickAndControlsToggle) {
  begin(channels(5), 2);
  input->overlays().openZap();
  input->pickFromZap(2);  // the playing channel only closes the list
  EXPECT_FALSE(input->overlays().zapOpen());
  EXPECT_EQ(player.opened().size(), 1u);
  input->overlays().openZap();
  input->pickFromZap(4);
  EXPECT_EQ(playback->index(), 4);

  input->overlays().showControls();
  host.pageFocus = false;
  input->tap();  // hides without taking the focus back
  EXPECT_FALSE(input->overlays().controlsVisible());
  EXPECT_FALSE(host.pageFocus);
  input->pointerMoved();
  EXPECT_TRUE(input->overlays().controlsVisible());
  // An open sheet suspends the 4 s wait, so 10 s pass with the controls still up. Closing it
  // starts a full 4 s again.
  input->overlays().sheetOpened();
  clock.advance(10s);
  EXPECT_TRUE(input->overlays().controlsVisible());
  input->overlays().sheetClosed();
  clock.advance(4s);
  EXPECT_FALSE(input->overlays().controlsVisible());
  input->doubleTap();
  EXPECT_TRUE(input->fullscreen());
}

// A row of the open list holds the focus: pointer movement, a tap and a
// seek's request for the controls leave it there and the controls hidden.
TEST_F(PlayerInputTest, TheOpenZapListKeepsTheControlsHiddenAndTheFocus) {
  begin(channels(5), 1);
  input->overlays().openZap();
  host.pageFocus = false;
  input->pointerMoved();
  input->tap();
  input->overlays().showControls();
  EXPECT_FALSE(input->overlays().controlsVisible());
  // Longer than the controls' 4 s: no leftover wait may close the list or pull the focus back to
  // the page. Only closing the list returns it.
  clock.advance(5s);
  EXPECT_TRUE(input->overlays().zapOpen());
  EXPECT_FALSE(host.pageFocus);
  input->overlays().closeZap();
  EXPECT_TRUE(host.pageFocus);
  input->pointerMoved();
  EXPECT_TRUE(input->overlays().controlsVisible());
}

TEST_F(PlayerInputTest, MuteSetsTheVolume) {
  struct VolumePlayer : FakePlayer {
    std::vector<int> volumes;
    void setVolume(int v) override { volumes.push_back(v); }
  } volumePlayer;
  // Set up by hand because begin() wires in the fixture's own player, which does not record
  // volumes.
  playback = std::make_unique<ChannelPlayback>(
      ChannelPlayback::Parts{&volumePlayer, services, finder, &captions, &clock, &texts}, channels(2), 0);
  playback->start();
  {
    // Scoped so that this input is gone before the playback it refers to is reset below.
    PlayerInput in(*playback, host, clock, texts);
    in.toggleMute();
    in.toggleMute();
  }
  EXPECT_EQ(volumePlayer.volumes, (std::vector<int>{0, 100}));
  playback.reset();  // it stops its player, which goes with this test
}

TEST_F(PlayerInputTest, SleepTimer) {
  struct Case {
    qint64 secondsLeft;
    int minutes;
  };
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  // Minutes are rounded up: 1 s left still reads as 1, 61 s as 2, and 14 min 1 s as 15, while an
  // exact 15 min stays 15.
  for (const auto &c : {Case{60, 1}, Case{1, 1}, Case{61, 2}, Case{14 * 60 + 1, 15}, Case{15 * 60, 15}}) {
    EXPECT_EQ(sleepMinutesLeft(now.addSecs(c.secondsLeft), now), c.minutes) << c.secondsLeft;
  }

  begin(channels(2));
  input->setSleep(15);
  EXPECT_EQ(playback->notice(), QStringLiteral("Player will stop in 15 minutes"));
  clock.advance(1min);
  // The remaining minutes are worked out from the host's time, so it has to follow the timer clock
  // by hand: 15 - 1 = 14.
  host.clock = host.clock.addSecs(60);
  EXPECT_EQ(input->sleepMinutes(), 14);
  input->setSleep(15);  // replaces: 15 minutes from now
  EXPECT_EQ(input->sleepMinutes(), 15);
  // The first timer was due at 15:00 and the second, set at 1:00, at 16:00. This reaches 15:59, so
  // a page still open proves the first one was dropped; the last second below fires the second.
  clock.advance(14min + 59s);
  EXPECT_EQ(host.closes, 0);
  player.playing_ = true;
  input->overlays().hideControls();
  clock.advance(1s);
  EXPECT_FALSE(player.playing_);
  EXPECT_EQ(host.closes, 1);

  // Off without a timer changes nothing and says nothing.
  begin(channels(2));
  clock.advance(5s);
  input->setSleep(std::nullopt);
  EXPECT_FALSE(input->sleepAt());
  EXPECT_FALSE(playback->notice());

  // Refused by the back rules (TV mode, controls up): paused, still open,
  // the controls hidden as a back press would.
  host = FakeHost{};
  host.tv = true;
  begin(channels(2));
  input->setSleep(30);
  clock.advance(29min + 59s);
  // The controls shown at the start have long since timed out. Shown again at 29:59, they are
  // still up when the timer fires one second later, which is what makes the back rules refuse to
  // close.
  input->overlays().showControls();
  player.playing_ = true;
  clock.advance(1min);
  EXPECT_FALSE(player.playing_);
  EXPECT_EQ(host.closes, 0);
  EXPECT_FALSE(input->overlays().controlsVisible());
}

// The overlays publish their state once for each step that changes which of
// them show, and nothing for a step that leaves it as it was.
TEST_F(PlayerInputTest, TheOverlayStateIsPublishedOnlyWhenItChanges) {
  begin(channels(3));
  std::vector<OverlayState> published;
  // Connected after begin(), so the controls it shows are not among the recorded states.
  QObject::connect(&input->overlays(), &PlayerOverlayRules::stateChanged,
                   [&](const OverlayState &state) { published.push_back(state); });
  struct Step {
    const char *name;
    std::function<void()> act;
    std::optional<OverlayState> publishes;  // none: nothing published
  };
  const auto shown = [](bool controls, bool zap, bool banner) {
    return std::optional<OverlayState>(OverlayState{controls, zap, banner});
  };
  // The steps form one sequence: each starts from the state the previous one left, so reordering
  // or removing one changes what the following ones should publish.
  const Step steps[] = {
      {"the controls show again", [&] { input->overlays().showControls(); }, std::nullopt},
      {"a tap hides them", [&] { input->tap(); }, shown(false, false, false)},
      {"hidden again", [&] { input->overlays().hideControls(); }, std::nullopt},
      {"a switch shows the banner", [&] { key(Qt::Key_Down); }, shown(false, false, true)},
      {"the next switch keeps it", [&] { key(Qt::Key_Down); }, std::nullopt},
      {"its 4 s", [&] { clock.advance(4s); }, shown(false, false, false)},
      {"the list opens", [&] { key(Qt::Key_C); }, shown(false, true, false)},
      {"the pointer moves over it", [&] { input->pointerMoved(); }, std::nullopt},
      {"the list closes", [&] { key(Qt::Key_C); }, shown(false, false, false)},
      {"the pointer moves", [&] { input->pointerMoved(); }, shown(true, false, false)},
      {"their 4 s", [&] { clock.advance(4s); }, shown(false, false, false)},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    const std::size_t before = published.size();
    step.act();
    // Stops the test on a mismatch, which also keeps back() below from reading an empty list.
    ASSERT_EQ(published.size() - before, step.publishes ? 1u : 0u);
    if (step.publishes) {
      EXPECT_EQ(published.back(), *step.publishes);
    }
    // Until something is published the state is compared with a default OverlayState, which
    // therefore has to match what begin() leaves: controls up, no list, no banner.
    EXPECT_EQ(input->overlays().state(), published.empty() ? OverlayState{} : published.back());
  }
}

TEST(PlayerOverlays, ZapListAndTimeshiftRules) {
  // The first four rows need no scrolling to be in view, so the list opens at its top for them.
  for (const auto &[index, offset] :
       {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 0}, std::pair{10, 476}}) {
    EXPECT_EQ(zapInitialOffset(index), offset) << index;
  }
  // The width is not a simple cap: a window 500 wide gets a wider panel than one of 600, and from
  // there on it stays at 400.
  EXPECT_DOUBLE_EQ(zapPanelWidth(500), 430);
  EXPECT_DOUBLE_EQ(zapPanelWidth(600), 400);
  EXPECT_DOUBLE_EQ(zapPanelWidth(1920), 400);

  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  struct Progress {
    qint64 length;
    qint64 at;
    double value;
  };
  // A quarter of the hour gives 0.25. Times before the start or past the end are held to 0 and 1,
  // and a programme without length gives 0 instead of dividing by zero.
  for (const auto &p :
       {Progress{3600, 900, 0.25}, Progress{3600, -60, 0}, Progress{3600, 3650, 1}, Progress{0, 10, 0}}) {
    EXPECT_DOUBLE_EQ(programmeProgress(start, start.addSecs(p.length), start.addSecs(p.at)), p.value)
        << p.length << " " << p.at;
  }

  // Both limits are inclusive: exactly 3 s counts as behind live, and exactly 20 s brings up the
  // bar, which in turn lifts the now and next panel from 64 to 104.
  EXPECT_FALSE(behindLive(2900ms));
  EXPECT_TRUE(behindLive(3000ms));
  EXPECT_FALSE(timeshiftBarShown(19900ms));
  EXPECT_TRUE(timeshiftBarShown(20s));
  EXPECT_EQ(nowNextBottom(timeshiftBarShown(19900ms)), 64);
  EXPECT_EQ(nowNextBottom(timeshiftBarShown(20s)), 104);
}

}  // namespace
}  // namespace solvane
