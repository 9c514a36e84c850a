// The channel check screens in a real window over the real provider graph:
// the channels tab's check button opens them, the scan card follows a scan
// from start to summary, the hidden channels page re-checks and plays, and
// the quality filter's empty view goes through its three cases. Hebrew, so
// the bars are also seen filling from the left under mirroring.

#include "domain/channels/player_channels.h"
#include "features/health/gui/health_gui.h"

namespace solvane {
namespace {

using test::waitUntil;

TEST_F(HealthScreensGui, ScanCardHiddenChannelsAndTheirActions) {
  seed({"ok", "dead", "slow"});
  world.checker->hold = true;
  world.checker->verdict = [](const QString &u) {
    return u.endsWith(QLatin1String("1.m3u8")) ? HealthStatus::dead : HealthStatus::ok;
  };
  world.show(QStringLiteral("he"), QSize(1280, 800), {test::unthrottledHealth()});

  QQuickItem *check = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (check = world.shown("channelCheckButton")) != nullptr; }));
  click(check);
  QQuickItem *screen = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (screen = world.shown("healthScreen")) != nullptr; }));

  // Idle, before any check: the slow and the dead channel are hidden.
  ASSERT_TRUE(waitUntil([&] { return text(world.shown("hiddenTitle", screen)) == u"ערוצים מוסתרים (2)"_qs; }))
      << text(world.shown("hiddenTitle", screen)).toStdString();
  EXPECT_EQ(text(world.shown("lastCheck", screen)), u"עוד לא נעשתה בדיקה"_qs);
  QQuickItem *scanAll = world.shown("scanAllButton", screen);
  ASSERT_TRUE(waitUntil([&] { return focused(scanAll); })) << "the remote starts on \"Scan now\"";

  // "Scan now" checks every enabled link, due or not.
  QTest::keyClick(world.view.get(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return world.checker->held.size() == 3; }));
  ASSERT_TRUE(waitUntil([&] { return world.shown("runningPanel", screen) != nullptr; }));
  EXPECT_EQ(text(world.shown("scanCount", screen)), u"נבדקו 0 מתוך 3"_qs);
  EXPECT_FALSE(world.shown("findReplacementsButton", screen)->isEnabled())
      << "no replacement run during a scan";
  world.checker->release();
  ASSERT_TRUE(waitUntil([&] { return text(world.shown("scanCount", screen)) == u"נבדק 1 מתוך 3"_qs; }))
      << "the held-back count still arrives";
  expectFillsFromLeft(world.shown("scanProgress", screen), 1.0 / 3);

  // Stop, by remote: the focus followed the card to its "Stop" button. The
  // running checks end and count.
  ASSERT_TRUE(waitUntil([&] { return focused(world.shown("stopButton", screen)); }));
  QTest::keyClick(world.view.get(), Qt::Key_Return);
  world.checker->release(2);
  ASSERT_TRUE(waitUntil([&] { return world.shown("idlePanel", screen) != nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return focused(scanAll); }));
  QStringList counts;
  ASSERT_TRUE(waitUntil([&] {
    counts.clear();
    QList<QQuickItem *> items;
    visibleNamed(screen, QStringLiteral("reportCount"), items);
    for (QQuickItem *c : items) counts << text(c);
    return counts.size() == 5;
  }));
  EXPECT_EQ(counts, (QStringList{"3", "2", "1", "0", "0"}));
  EXPECT_TRUE(text(world.shown("lastCheck", screen)).startsWith(u"בדיקה אחרונה: "_qs));
  QQuickItem *sourceBar = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sourceBar = firstVisible(screen, "sourceBar")) != nullptr; }));
  EXPECT_EQ(text(firstVisible(screen, "sourceSubtitle")), u"2 עובדים מתוך 3"_qs);
  expectFillsFromLeft(sourceBar, 2.0 / 3);

  // The hidden channels page: after the scan Bravo is dead, Charlie now works.
  click(world.shown("hiddenTile", screen));
  QQuickItem *hidden = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    hidden = world.shown("hiddenChannelsScreen");
    return hidden && hidden->property("activated").toBool();  // the push has ended
  }));
  QQuickItem *row = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QList<QQuickItem *> rows;
    visibleNamed(hidden, QStringLiteral("hiddenRow"), rows);
    row = rows.size() == 1 ? rows.front() : nullptr;
    return row != nullptr;
  }));
  EXPECT_EQ(text(firstVisible(row, "hiddenSubtitle")), u"\u2068לא עובד\u2069 · \u2068קישור אחד\u2069"_qs);
  EXPECT_EQ(firstVisible(row, "hiddenSubtitle")->property("color").value<QColor>(), QColor(0xFF, 0x6B, 0x6B));

  // "Try again" checks that channel's links only and keeps the summary.
  const auto summary = world.scans().state()->summary;
  world.checker->asked.clear();
  QQuickItem *again = firstVisible(row, "tryAgainButton");
  click(again);
  ASSERT_TRUE(waitUntil([&] { return world.checker->held.size() == 1; }));
  EXPECT_EQ(world.checker->asked, QStringList{url(1)});
  ASSERT_TRUE(waitUntil([&] { return !again->isEnabled(); })) << "greyed out while a scan runs";
  world.checker->release();
  ASSERT_TRUE(waitUntil([&] { return again->isEnabled(); }));
  EXPECT_EQ(world.scans().state()->summary, summary);

  // "Play anyway" opens the player over the hidden list.
  click(firstVisible(row, "playAnywayButton"));
  QQuickItem *player = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (player = world.shown("playerScreen")) != nullptr; }));
  const PlayerChannels channels = player->property("channels").value<PlayerChannels>();
  ASSERT_EQ(channels.count(), 1);
  EXPECT_EQ(channels.at(0)->name, u"Bravo"_qs);
  EXPECT_EQ(player->property("index").toInt(), 0);

  // Back from the player's error view, the row's play button has the focus.
  ASSERT_TRUE(waitUntil([&] { return world.shown("playerErrorView") != nullptr; }, std::chrono::seconds(30)));
  QTest::keyClick(player->window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return world.shown("playerScreen") == nullptr; }));
  EXPECT_TRUE(waitUntil([&] { return focused(firstVisible(row, "playAnywayButton")); }));
}

}  // namespace
}  // namespace solvane
