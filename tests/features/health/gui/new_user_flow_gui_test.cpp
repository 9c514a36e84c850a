// A new user on a fresh profile with the default settings (quality filter
// on, automatic checks on Wi-Fi only, here on a metered connection): a
// playlist of two working and two dead loopback streams is added, its links
// are checked at once, and the working channels show without a visit to the
// check page while the dead ones are hidden and listed on the hidden
// channels page.
// Every part is real: the source download and parse, the checker worker on
// its own thread, the stored health and its 8 s publication.

#include "features/health/gui/health_gui.h"
#include "features/player/test_media.h"
#include "features/sources/sources_controller.h"

namespace solvane {
namespace {

using namespace std::chrono_literals;

class NewUserFlow : public HealthScreensGui {};

TEST_F(NewUserFlow, AddedPlaylistIsCheckedAndItsDeadChannelsHidden) {
  test::TestMedia::get().serve(world.server);
  const auto at = [&](const char *path) { return world.server.url(QString::fromLatin1(path)).toString(); };
  world.server.route("/broken.ts", test::Reply{.status = 500, .body = "down"});
  world.server.route(
      "/list.m3u",
      test::Reply{.body = "#EXTM3U\n"
                          "#EXTINF:-1 group-title=\"News\",Pattern HLS\n" +
                          at("/hls/master.m3u8").toUtf8() + "\n#EXTINF:-1 group-title=\"News\",Pattern TS\n" +
                          at("/clip.ts").toUtf8() + "\n#EXTINF:-1 group-title=\"Kids\",Gone\n" +
                          at("/gone.m3u8").toUtf8() + "\n#EXTINF:-1 group-title=\"Kids\",Broken\n" +
                          at("/broken.ts").toUtf8() + "\n"});
  world.show(QStringLiteral("en"), QSize(1280, 800), {}, /*realChecker=*/true);

  // Added the way the sources tab's dialog adds a link.
  QObject *shell = world.item("rootShell")->property("controller").value<QObject *>();
  QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 3));
  SourcesController *sources = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sources = world.view->rootObject()->findChild<SourcesController *>();
    return sources && sources->property("loaded").toBool();
  }));
  sources->addLink(at("/list.m3u"), QStringLiteral("Loopback"), 24);
  QMetaObject::invokeMethod(shell, "goTo", Q_ARG(int, 1));

  // No check is offered or pressed: the new links are checked on their own.
  QQuickItem *grid = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        grid = world.shown("channelGrid");
        return grid && grid->property("count").toInt() == 2;
      },
      60s))
      << "shown: " << (grid ? grid->property("count").toInt() : -1) << "; "
      << text(world.shown("qualityEmptyTitle")).toStdString();

  click(world.shown("channelCheckButton"));
  QQuickItem *screen = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    screen = world.shown("healthScreen");
    return screen && text(world.shown("hiddenTitle", screen)) == u"Hidden channels (2)"_qs;
  }));
  // Checking new links is not a scan of due links: no summary yet.
  EXPECT_EQ(text(world.shown("lastCheck", screen)), u"No check yet"_qs);
  EXPECT_EQ(text(firstVisible(screen, "sourceSubtitle")), u"2 of 4 working"_qs);

  ASSERT_TRUE(waitUntil([&] { return focused(world.shown("scanAllButton", screen)); }));
  click(world.shown("hiddenTile", screen));
  QQuickItem *hidden = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    hidden = world.shown("hiddenChannelsScreen");
    return hidden && hidden->property("activated").toBool();
  }));
  QStringList rows;
  ASSERT_TRUE(waitUntil([&] {
    QList<QQuickItem *> items;
    visibleNamed(hidden, QStringLiteral("hiddenSubtitle"), items);
    rows.clear();
    for (QQuickItem *i : items) rows << text(i);
    return rows.size() == 2;
  }));
  EXPECT_EQ(rows, (QStringList{u"Not working · 1 link"_qs, u"Not working · 1 link"_qs}));
}

}  // namespace
}  // namespace solvane
