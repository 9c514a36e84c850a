// The home tab by arrow keys alone, in English and Hebrew: where each key
// takes the focus, that every control is reached from the page's first
// control, and that the focus ring of Watch stands out from the teal button.

#include "home_world.h"
#include "support/contrast.h"
#include "support/focus_walk.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace solvane {
namespace {

using test::waitFor;

class HomeKeys : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    world_ = std::make_unique<test::HomeWorld>(test::HomeWorldOptions{}, QString::fromLatin1(GetParam()));
    view_ = std::make_unique<QQuickView>();
    test::showApp(*view_, {1280, 800});
    ASSERT_TRUE(waitFor("the window", [this] { return view_->isExposed(); }));
    ASSERT_TRUE(waitFor("the rows", [this] { return find("continueWatchingRow/rowCard#4") != nullptr; }));
  }
  void TearDown() override {
    view_.reset();
    world_.reset();
  }
  QQuickItem *find(const char *path) {
    return test::findByPath(view_->contentItem(), QString::fromUtf8(path));
  }
  bool rightToLeft() const { return QString::fromLatin1(GetParam()) == u"he"; }

  std::unique_ptr<test::HomeWorld> world_;
  std::unique_ptr<QQuickView> view_;
};

TEST_P(HomeKeys, EachKeyTakesTheFocusWhereTheEyeExpects) {
  // At start the selected destination has the focus.
  EXPECT_TRUE(waitFor("the focus on Home", [&] { return view_->activeFocusItem() == find("nav_home"); }));
  const std::vector<test::FocusStep> steps = {
      {"home", "nav_home", Qt::Key_Right, "watchButton"},
      {"home", "watchButton", Qt::Key_Right, "heroHeart"},
      {"home", "heroHeart", Qt::Key_Left, "watchButton"},
      {"home", "watchButton", Qt::Key_Left, "nav_home"},
      {"home", "heroHeart", Qt::Key_Up, "multiviewButton"},
      {"home", "multiviewButton", Qt::Key_Down, "watchButton"},
      {"home", "recordingsButton", Qt::Key_Down, "watchButton"},
      {"home", "multiviewButton", Qt::Key_Right, "recordingsButton"},
      {"home", "recordingsButton", Qt::Key_Right, "recordingsButton"},
      {"home", "watchButton", Qt::Key_Down, "continueWatchingRow/rowCard#0"},
      {"home", "heroHeart", Qt::Key_Down, "continueWatchingRow/rowCard#0"},
      {"home", "continueWatchingRow/rowCard#3", Qt::Key_Up, "watchButton"},
      {"home", "continueWatchingRow/rowCard#0", Qt::Key_Right, "continueWatchingRow/rowCard#1"},
      {"home", "continueWatchingRow/rowCard#0", Qt::Key_Left, "nav_home"},
      {"home", "continueWatchingRow/rowCard#1", Qt::Key_Down, "favoritesRow/rowCard#1"},
      {"home", "favoritesRow/rowCard#0", Qt::Key_Up, "continueWatchingRow/rowCard#0"},
      {"home", "favoritesRow/rowCard#2", Qt::Key_Left, "favoritesRow/rowCard#1"},
      {"home", "favoritesRow/rowCard#2", Qt::Key_Left, "favoritesRow/rowCard#1"},
      {"shell", "nav_home", Qt::Key_Down, "nav_channels"},
      {"shell", "nav_settings", Qt::Key_Down, "nav_settings"},
  };
  test::runFocusSteps(*view_, steps, rightToLeft());
}

// In a narrow window the bar below the page takes the rail's part.
TEST_P(HomeKeys, InANarrowWindowTheBarAndThePageHandTheFocusOn) {
  view_->resize(600, 900);
  ASSERT_TRUE(waitFor("the bar", [&] { return find("navigationBar/nav_home") != nullptr; }));
  const std::vector<test::FocusStep> steps = {
      {"shell", "nav_home", Qt::Key_Right, "nav_channels"},
      {"shell", "nav_home", Qt::Key_Up, "watchButton"},
      {"shell", "nav_settings", Qt::Key_Right, "nav_settings"},
      {"home", "watchButton", Qt::Key_Right, "heroHeart"},
      {"home", "watchButton", Qt::Key_Down, "continueWatchingRow/rowCard#0"},
  };
  test::runFocusSteps(*view_, steps, rightToLeft());
}

TEST_P(HomeKeys, EveryControlIsReachedFromWatchAndTheFocusStaysInSight) {
  QQuickItem *screen = view_->rootObject()->findChild<QQuickItem *>(QStringLiteral("homeScreen"));
  ASSERT_NE(screen, nullptr);
  QQuickItem *watch = find("watchButton");
  ASSERT_NE(watch, nullptr);
  const test::FocusWalk walk = test::walkFocus(*view_, watch, screen, 800);
  EXPECT_TRUE(walk.badStops.isEmpty()) << walk.badStops.join(u'\n').toStdString();
  const QStringList missed = test::unreached(walk, screen);
  EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString();
}

// Watching a channel moves its card to the front of Continue watching; Tab
// then still runs along the row as it stands.
TEST_P(HomeKeys, TabFollowsContinueWatchingAfterItReorders) {
  QQuickItem *third = find("continueWatchingRow/rowCard#2");
  ASSERT_NE(third, nullptr);
  const QString name = third->parentItem()->property("name").toString();
  const auto &channels = world_->channels();
  const auto it =
      std::find_if(channels.begin(), channels.end(), [&](const auto &c) { return c->name == name; });
  ASSERT_NE(it, channels.end());
  test::awaitBlocking(world_->db()->recordWatching((*it)->key, (*it)->name, 20));
  // A minute ahead, so that no seeded row ties with it.
  test::awaitBlocking(world_->db()->runJob<void>(
      [key = (*it)->key,
       at = static_cast<std::int64_t>(QDateTime::currentSecsSinceEpoch() + 60)](dbdetail::SqliteDb &db) {
        dbdetail::Stmt st = db.prepare("UPDATE watch_history SET last_watched = ? WHERE channel_key = ?");
        st.bind(1, at);
        st.bind(2, key);
        st.exec();
        db.announce(schema::kWatchHistory);
      }));
  ASSERT_TRUE(waitFor("the card at the front", [&] {
    QQuickItem *first = find("continueWatchingRow/rowCard#0");
    return first != nullptr && first->parentItem()->property("name").toString() == name;
  }));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    QQuickItem *from = find(QStringLiteral("continueWatchingRow/rowCard#%1").arg(i).toUtf8().constData());
    ASSERT_NE(from, nullptr);
    from->forceActiveFocus();
    test::pressKey(*view_, Qt::Key_Tab);
    EXPECT_EQ(view_->activeFocusItem(),
              find(QStringLiteral("continueWatchingRow/rowCard#%1").arg(i + 1).toUtf8().constData()))
        << test::describe(view_->activeFocusItem()).toStdString();
  }
}

// The focus ring parts each control from what lies around it at 3:1 or
// more on both sides, 2 pixels wide or more: Watch is teal on the dark hero,
// a card may show a teal logo, the rail item stands on the rail.
TEST_P(HomeKeys, TheFocusRingStandsOutFromTheControlAndItsBackdrop) {
  for (const char *path : {"watchButton", "heroHeart", "continueWatchingRow/rowCard#1", "nav_channels"}) {
    SCOPED_TRACE(path);
    QQuickItem *surface = find(path);
    ASSERT_NE(surface, nullptr);
    surface->forceActiveFocus();
    QQuickItem *frame = surface->parentItem();
    QQuickItem *scaled = frame->childItems().first();
    ASSERT_TRUE(waitFor("the grown control", [&] { return scaled->scale() == 1.07; }));
    const QImage image = view_->grabWindow();
    const auto ring = test::ringSeparation(
        image, frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())), 10, 8);
    EXPECT_GE(ring.againstBackdrop, 3.0);
    EXPECT_GE(ring.againstControl, 3.0);
    EXPECT_GE(ring.backdropBand, 2);
    EXPECT_GE(ring.controlBand, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeKeys, ::testing::Values("en", "he"));

}  // namespace
}  // namespace solvane
