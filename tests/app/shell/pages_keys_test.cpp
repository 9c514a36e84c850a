// The rail and the Channels, Sources and Settings pages by arrow keys alone,
// in English and Hebrew, over a seeded profile in the real root application:
// where each key takes the focus, that the rail and each page hand the focus
// to each other, and that every control of a page is reached from its first
// control with the focus always in sight.

#include "features/home/gui/home_world.h"
#include "support/contrast.h"
#include "support/focus_walk.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace solvane {
namespace {

using test::waitFor;

struct Page {
  int destination;
  const char *screen;
  const char *rail;
  const char *first;  // the page's first control
  const char *start;  // a control at the start side, whose Left is the rail
};

const Page kPages[] = {
    {1, "channelsScreen", "nav_channels", "channelCard#0", "channelsScreen/groupRow#0"},
    {3, "sourcesScreen", "nav_sources", "addSourceButton", "addSourceButton"},
    {4, "settingsScreen", "nav_settings", "language_device", "language_device"},
};

class PagesKeys : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    world_ = std::make_unique<test::HomeWorld>(options(), QString::fromLatin1(GetParam()));
    view_ = std::make_unique<QQuickView>();
    test::showApp(*view_, {1280, 800});
    ASSERT_TRUE(waitFor("the window", [this] { return view_->isExposed(); }));
    ASSERT_TRUE(
        waitFor("the focus at start", [this] { return view_->activeFocusItem() == find("nav_home"); }));
  }
  void TearDown() override {
    view_.reset();
    world_.reset();
  }
  virtual test::HomeWorldOptions options() const { return {}; }
  QQuickItem *find(const char *path) {
    return test::findByPath(view_->contentItem(), QString::fromUtf8(path));
  }
  bool rightToLeft() const { return QString::fromLatin1(GetParam()) == u"he"; }
  void key(Qt::Key k) {
    QTest::keyClick(view_.get(), k);
    QCoreApplication::processEvents();
  }
  // Chooses the page on the rail by keys and waits for its first control.
  void open(const Page &page) {
    find("nav_home")->forceActiveFocus();
    for (int i = 0; i < page.destination; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor(page.first, [&] { return find(page.first) != nullptr; }));
  }

  std::unique_ptr<test::HomeWorld> world_;
  std::unique_ptr<QQuickView> view_;
};

TEST_P(PagesKeys, EachKeyTakesTheFocusWhereTheEyeExpects) {
  for (const Page &page : kPages) {
    SCOPED_TRACE(page.screen);
    open(page);
    EXPECT_EQ(view_->activeFocusItem(), find(page.rail)) << "the chosen destination keeps the focus";
    test::runFocusSteps(*view_,
                        {
                            {page.screen, page.rail, Qt::Key_Right, page.first},
                            {page.screen, page.start, Qt::Key_Left, page.rail},
                        },
                        rightToLeft());
  }
  open(kPages[0]);
  test::runFocusSteps(*view_,
                      {
                          {"channels", "nav_channels", Qt::Key_Right, "channelCard#0"},
                          {"channels", "channelCard#0", Qt::Key_Up, "searchField"},
                          {"channels", "searchField", Qt::Key_Down, "segment0"},
                          {"channels", "segment0", Qt::Key_Down, "channelsScreen/groupRow#0"},
                          {"channels", "channelsScreen/groupRow#0", Qt::Key_Right, "channelCard#0"},
                          {"channels", "channelCard#0", Qt::Key_Right, "channelCard#1"},
                          {"channels", "channelCard#0", Qt::Key_Up, "searchField"},
                          {"channels", "", Qt::Key_Up, "channelCheckButton"},
                          // Three lefts from the grid stop on the rail at Channels.
                          {"channels", "channelCard#2", Qt::Key_Left, "channelCard#1"},
                          {"channels", "", Qt::Key_Left, "channelCard#0"},
                          {"channels", "", Qt::Key_Left, "channelsScreen/groupRow#0"},
                          {"channels", "", Qt::Key_Left, "nav_channels"},
                      },
                      rightToLeft());
}

TEST_P(PagesKeys, EveryControlIsReachedFromThePagesFirstControl) {
  for (const Page &page : kPages) {
    SCOPED_TRACE(page.screen);
    open(page);
    QQuickItem *screen = view_->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(page.screen));
    ASSERT_NE(screen, nullptr);
    const test::FocusWalk walk = test::walkFocus(*view_, find(page.first), screen, 400);
    EXPECT_TRUE(walk.badStops.isEmpty()) << walk.badStops.join(u'\n').toStdString();
    const QStringList missed = test::unreached(walk, screen);
    EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString();
  }
}

// A click on the rail focuses the destination it pressed, not leaving the
// focus on the page just left; a page opened by a click and closed by Escape
// gives the focus back to what opened it.
TEST_P(PagesKeys, AClickFocusesWhatItPressedAndEscapeBringsItBack) {
  open(kPages[0]);
  QQuickItem *card = find("channelCard#3");
  ASSERT_NE(card, nullptr);
  card->forceActiveFocus();
  const auto click = [&](const char *path) {
    QQuickItem *item = find(path);
    ASSERT_NE(item, nullptr) << path;
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QCoreApplication::processEvents();
  };
  click("nav_home");
  EXPECT_EQ(view_->activeFocusItem(), find("nav_home"))
      << test::describe(view_->activeFocusItem()).toStdString();
  ASSERT_TRUE(waitFor("the home page", [&] { return find("recordingsButton") != nullptr; }));
  click("recordingsButton");
  QQuickItem *page = nullptr;
  ASSERT_TRUE(waitFor("my recordings", [&] {
    page = view_->rootObject()->findChild<QQuickItem *>(QStringLiteral("recordingsScreen"));
    return page != nullptr && !view_->rootObject()
                                   ->findChild<QQuickItem *>(QStringLiteral("pageStack"))
                                   ->property("busy")
                                   .toBool();
  }));
  EXPECT_TRUE(page == view_->activeFocusItem() || page->isAncestorOf(view_->activeFocusItem()))
      << test::describe(view_->activeFocusItem()).toStdString();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor("the focus back on the button", [&] {
    return find("recordingsButton") != nullptr && view_->activeFocusItem() == find("recordingsButton");
  })) << test::describe(view_->activeFocusItem()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesKeys, ::testing::Values("en", "he"));

// A first start: no source, so no channel. The arrows reach the channels
// page's way to the sources, which opens them on "Add source".
class FirstStartKeys : public PagesKeys {
 protected:
  test::HomeWorldOptions options() const override { return {.empty = true}; }
};

TEST_P(FirstStartKeys, TheArrowsReachTheWayToTheSources) {
  find("nav_home")->forceActiveFocus();
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_TRUE(
      waitFor("the way to the sources", [&] { return find("channelsScreen/messageAction") != nullptr; }));
  test::runFocusSteps(*view_,
                      {
                          {"channels", "nav_channels", Qt::Key_Right, "channelsScreen/messageAction"},
                          {"channels", "channelsScreen/messageAction", Qt::Key_Up, "channelCheckButton"},
                          {"channels", "channelCheckButton", Qt::Key_Down, "channelsScreen/messageAction"},
                          {"channels", "channelsScreen/messageAction", Qt::Key_Left, "nav_channels"},
                      },
                      rightToLeft());
  find("channelsScreen/messageAction")->forceActiveFocus();
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor("Add source focused", [&] {
    return find("addSourceButton") != nullptr && view_->activeFocusItem() == find("addSourceButton");
  })) << test::describe(view_->activeFocusItem()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstStartKeys, ::testing::Values("en", "he"));

// Over the built-in library's lists, a row half hidden at the list's foot
// reaches down beside "Add source": the arrow towards the rail goes to the
// rail, not into that row, which would scroll the heading and first card
// under the top bar.
class LibraryKeys : public PagesKeys {
 protected:
  test::HomeWorldOptions options() const override { return {.library = true}; }
};

TEST_P(LibraryKeys, FromAddSourceTheRailIsReachedAndTheListStaysAtTheTop) {
  view_->resize(1280, 720);
  open(kPages[1]);
  QQuickItem *list = nullptr;
  ASSERT_TRUE(waitFor("the library", [&] {
    list = find("sourcesList");
    return list != nullptr && find("sourcesList/libraryTile#8") != nullptr;
  }));
  test::runFocusSteps(*view_,
                      {
                          {"sources", "nav_sources", Qt::Key_Right, "addSourceButton"},
                          {"sources", "addSourceButton", Qt::Key_Left, "nav_sources"},
                      },
                      rightToLeft());
  EXPECT_EQ(list->property("contentY").toDouble(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, LibraryKeys, ::testing::Values("en", "he"));

}  // namespace
}  // namespace solvane
