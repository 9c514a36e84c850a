/*
 * Tests the shell at three depths: whole windows driven by clicks, keys and method calls; a bare
 * controller whose outward calls a fake records; and the services used when none are installed,
 * working over a provider scope. In the controller tests, setUp and the setters queue work,
 * processEvents lets it run, and signal counts and recorded calls are then compared. The installed
 * services, the once-per-process set-up state, the language and the root scope are shared by the
 * whole process, so a test that changes one has to put it back for those after it.
 */
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/shell/root_shell_controller.h"
#include "app/shell/shell_services.h"
#include "domain/channels/channel_filter.h"
#include "domain/channels/channel_test_data.h"
#include "domain/graph/channel_providers.h"
#include "domain/graph/user_scrolling.h"
#include "domain/guide/guide_services.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/update/update_controller.h"
#include "shell_window.h"
#include "support/quick_host.h"
#include "support/temp_home.h"

namespace solvane {
namespace {

using test::ShellWindow;
using test::waitUntil;

TEST(RootShell, BreakpointChoosesRailOrBar) {
  struct Case {
    int width;
    bool rail;
  };
  // 839 and 840 pin the switch to the exact pixel: the bar shows at 839 and the rail at 840. The
  // other two widths stand well to either side. At no tested width may both, or neither, be
  // visible.
  for (const Case c : {Case{839, false}, Case{840, true}, Case{600, false}, Case{1280, true}}) {
    ShellWindow window(c.width, 720);
    EXPECT_EQ(window.item("navigationRail")->isVisible(), c.rail) << c.width;
    EXPECT_EQ(window.item("navigationBar")->isVisible(), !c.rail) << c.width;
  }
}

TEST(RootShell, TabsKeepTheirStateAcrossSwitchesAndResizes) {
  ShellWindow window(1280, 720);
  QQuickItem *home = window.item("homeScreen");
  // A destination is made when first shown.
  EXPECT_EQ(window.item("sourcesScreen"), nullptr);
  // The dynamic property marks this very object. A home screen built anew would not have it, so
  // reading 7 back at the end proves that the item survived the switches and the resizes.
  home->setProperty("marker", 7);
  EXPECT_TRUE(home->isVisible());

  window.goTo(RootShellController::Sources);
  QCoreApplication::processEvents();
  QQuickItem *sources = window.item("sourcesScreen");
  ASSERT_NE(sources, nullptr);
  EXPECT_FALSE(home->isVisible());
  EXPECT_TRUE(sources->isVisible());

  // Going to 839 and then 1000 crosses the breakpoint both ways, which swaps the bar and the rail.
  // The selected tab must not change with them.
  window.resize(839, 720);
  EXPECT_TRUE(window.item("navigationBar")->isVisible());
  EXPECT_EQ(window.currentIndex(), RootShellController::Sources);
  EXPECT_TRUE(sources->isVisible());
  window.resize(1000, 720);
  EXPECT_EQ(window.currentIndex(), RootShellController::Sources);

  window.goTo(RootShellController::Home);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.item("homeScreen"), home);
  EXPECT_EQ(home->property("marker").toInt(), 7);
  EXPECT_TRUE(home->isVisible());
}

TEST(RootShell, ClickingANavigationItemSelectsItsDestination) {
  for (const int width : {1280, 600}) {
    ShellWindow window(width, 720);
    QQuickItem *nav = window.item(width >= 840 ? "navigationRail" : "navigationBar");
    auto *repeater = nav->property("items").value<QObject *>();
    QQuickItem *guideItem = nullptr;
    // The repeater gives the delegate at an index, and index 2 is the guide, as the check after
    // the click confirms. The delegate's centre is then mapped to the scene, because the click is
    // sent to the window.
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, guideItem), Q_ARG(int, 2));
    ASSERT_NE(guideItem, nullptr);
    const QPointF centre = guideItem->mapToScene(QPointF(guideItem->width() / 2, guideItem->height() / 2));
    QTest::mouseClick(&window.view(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(window.currentIndex(), RootShellController::Guide) << width;
    EXPECT_TRUE(window.item("guideScreen")->isVisible());
  }
}

TEST(RootShell, RailStandsAtTheStartSideOfTheLanguage) {
  struct Case {
    const char *language;
    bool right;
    const char *homeLabel;
  };
  for (const Case c : {Case{"en", false, "Home"}, Case{"ru", false, "Главная"}, Case{"he", true, "בית"},
                       Case{"ar", true, "الرئيسية"}}) {
    ShellWindow window(1280, 720, c.language);
    QQuickItem *rail = window.item("navigationRail");
    // Compared in scene coordinates, since the rail's own x is relative to its parent. In a 1280
    // wide window the rail must touch x = 0 for English and Russian and x = 1280 for Hebrew and
    // Arabic.
    const QRectF rect = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
    if (c.right) {
      EXPECT_DOUBLE_EQ(rect.right(), 1280) << c.language;
    } else {
      EXPECT_DOUBLE_EQ(rect.left(), 0) << c.language;
    }
    const auto destinations = window.item("rootShell")->property("destinations").toList();
    ASSERT_EQ(destinations.size(), 5);
    EXPECT_EQ(destinations[0].toMap()["label"].toString(), QString::fromUtf8(c.homeLabel));
  }
  // The test scope is shared, so Arabic, the last language of the loop, would otherwise stay set
  // for later tests.
  test::TestRootScope::instance().setLanguage("en");
}

TEST(RootShell, SeeAllSelectsTheGroupOnTheChannelsTab) {
  ShellWindow window;
  QMetaObject::invokeMethod(window.item("homeScreen"), "seeAll", Q_ARG(QString, "c:news"));
  EXPECT_EQ(window.currentIndex(), RootShellController::Channels);
  // Read from the provider and not from the screen, to show that the key has left the shell and
  // reached the shared channel filter.
  EXPECT_EQ(*test::TestRootScope::instance().scope().read(selectedGroupProvider),
            std::optional<QString>("c:news"));
  EXPECT_TRUE(window.item("channelsScreen")->isVisible());
}

TEST(RootShell, ChannelsTabButtonLeadsToSources) {
  ShellWindow window;
  window.goTo(RootShellController::Channels);
  QMetaObject::invokeMethod(window.item("channelsScreen"), "goToSources");
  EXPECT_EQ(window.currentIndex(), RootShellController::Sources);
}

// The shell's test scope has no database: both tabs show the failure, naming
// the log file, where the spinner would be.
TEST(RootShell, TabsWithoutTheirDataShowTheFailureInsteadOfTheSpinner) {
  ShellWindow window;
  // A null spinner means the tab has no loading item to check. It also tells the loop which
  // property holds the message: `title` on the channels tab, `text` on the sources tab.
  const struct {
    int tab;
    const char *failure;
    const char *spinner;
  } cases[] = {
      {RootShellController::Channels, "channelsFailed", nullptr},
      {RootShellController::Sources, "sourcesFailed", "sourcesLoading"},
  };
  for (const auto &c : cases) {
    window.goTo(c.tab);
    // The item may not exist yet on the first polls, so it is looked up afresh and tested for null
    // each time.
    ASSERT_TRUE(waitUntil([&] { return window.item(c.failure) && window.item(c.failure)->isVisible(); }))
        << c.failure;
    const QString text = window.item(c.failure)->property(c.spinner ? "text" : "title").toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The data could not be opened."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tovin.log"))) << text.toStdString();
    if (c.spinner) {
      EXPECT_FALSE(window.item(c.spinner)->isVisible());
    }
  }
}

TEST(RootShell, FlickingAListSetsUserScrollingUntilItStops) {
  ShellWindow window;
  // Created after the shell, as the delegates and pages of real screens are.
  QQuickItem *list = window.create(window.item("homeScreen"), R"(
      ListView {
          width: 400; height: 300; y: 80
          model: 200
          delegate: Rectangle { width: 400; height: 40; color: "gray" }
      })");
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(userScrolling());

  // A negative vertical velocity scrolls towards the end of the list. 200 rows of 40 pixels make
  // 8000 pixels in a view 300 high, so there is plenty of way left while the flag is read.
  QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, -4000));
  ASSERT_TRUE(waitUntil([&] { return list->property("moving").toBool(); }));
  EXPECT_TRUE(userScrolling());

  QMetaObject::invokeMethod(list, "cancelFlick");
  ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
  EXPECT_FALSE(userScrolling());
}

// --- Controller rules, without a window. ---

class FakeServices : public ShellServices {
 public:
  // Not owned: the log belongs to the fixture and must outlive this object. Calls are appended in
  // the order they arrive, so a test can compare both content and order.
  std::vector<QString> *calls;
  bool tvMode = false;
  bool settingsReset = false;

  explicit FakeServices(std::vector<QString> *log) : calls(log) {}
  void startStartupJob() override { calls->push_back("startup"); }
  void checkForUpdate() override { calls->push_back("update"); }
  bool tvModeAtStart() override { return tvMode; }
  // Hands out the flag and lowers it in one step, so a second call gets false until a test sets
  // the flag again.
  bool takeSettingsResetNotice() override { return std::exchange(settingsReset, false); }
  void clearPendingChannel() override { calls->push_back("clearPending"); }
  void selectGroup(const QString &key) override { calls->push_back("group:" + key); }
};

// A window for the dialogs a bare controller opens: the controller belongs to
// its item. Made while the program's test scope is the root, so the QML
// singletons it creates stay bound to that scope.
class DialogHost {
 public:
  DialogHost() {
    (void)test::TestRootScope::instance();
    QString error;
    // Reading L10n in the host creates that singleton at once, under the test scope. Otherwise it
    // could first be made while a test's own short-lived scope is the root.
    item_ = test::showHost(view_,
                           "import QtQuick\nimport Solvane\nItem { width: 800; height: 600; "
                           "property bool rtl: L10n.rtl }\n",
                           QUrl(QStringLiteral("qrc:/dialog_host.qml")), error);
    EXPECT_NE(item_, nullptr) << error.toStdString();
    waitUntil([this] { return view_.isExposed(); });
  }
  [[nodiscard]] QQuickItem *item() const { return item_; }

  // A dialog is counted by its visible update button. The walk starts at the window's content item
  // and not at the host item, so dialogs shown over the host are found too.
  [[nodiscard]] int openUpdateDialogs() {
    int n = 0;
    countVisible(view_.contentItem(), "updateNowButton", n);
    return n;
  }
  [[nodiscard]] bool showsText(const QString &part) {
    return test::findVisual(view_.contentItem(), [&](QQuickItem *i) {
             return i->isVisible() && i->property("text").toString().contains(part);
           }) != nullptr;
  }
  // Escape on each open dialog; each ends with its reply and is deleted.
  void closeUpdateDialogs() {
    // Waits for the count to drop by one before the next key press: with two dialogs open it waits
    // for 1, then for 0. A second Escape sent too early could reach a dialog that is already
    // closing.
    for (int open = openUpdateDialogs(); open > 0; --open) {
      QTest::keyClick(&view_, Qt::Key_Escape);
      ASSERT_TRUE(waitUntil([&] { return openUpdateDialogs() == open - 1; }));
    }
    // The closed dialogs are waiting for deferred deletion, which processEvents does not carry
    // out. Sending those events here deletes them while the window still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  // Adds to `n`, so the caller starts it at zero. Children of hidden items are visited as well but
  // never counted, because isVisible is also false when an ancestor is hidden.
  static void countVisible(QQuickItem *item, const char *name, int &n) {
    if (item->isVisible() && item->objectName() == QLatin1String(name)) ++n;
    for (QQuickItem *child : item->childItems()) countVisible(child, name, n);
  }

  QQuickView view_;
  QQuickItem *item_ = nullptr;
};

class ShellControllerTest : public ::testing::Test {
 protected:
  // Ownership of the fake passes to ShellServices, and the raw pointer lets a test change the
  // fake's answers until TearDown removes it. The set-up state is reset because setUp does its
  // work once per process, so an earlier test would leave nothing for this one to see.
  void SetUp() override {
    auto services = std::make_unique<FakeServices>(&calls);
    fake = services.get();
    ShellServices::install(std::move(services));
    RootShellController::resetSetUpForTests();
  }
  void TearDown() override {
    ShellServices::install(nullptr);
    RootShellController::resetSetUpForTests();
  }

  std::vector<QString> calls;
  FakeServices *fake = nullptr;
};

TEST_F(ShellControllerTest, SetUpQueuesStartupThenUpdateCheckOncePerProcess) {
  fake->tvMode = true;
  RootShellController shell;
  QSignalSpy fullScreen(&shell, &RootShellController::fullScreenRequested);
  shell.setUp();
  EXPECT_TRUE(calls.empty()) << "the tasks run after the first build";
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, (std::vector<QString>{"startup", "update"}));
  EXPECT_EQ(fullScreen.count(), 1);

  RootShellController second;
  QSignalSpy secondFullScreen(&second, &RootShellController::fullScreenRequested);
  // Repeats set-up in both ways, on a new controller and on the first one again. Neither may queue
  // tasks, so the log stays at two entries, and no full-screen request comes from the second
  // controller although tvMode is still true.
  second.setUp();
  shell.setUp();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(secondFullScreen.count(), 0);
}

TEST_F(ShellControllerTest, SettingsResetIsToldOnceAfterTheFirstBuild) {
  fake->settingsReset = true;
  RootShellController shell;
  QSignalSpy notices(&shell, &RootShellController::settingsResetNoticeRequested);
  shell.setUp();
  EXPECT_EQ(notices.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(notices.count(), 1);

  RootShellController second;
  QSignalSpy secondNotices(&second, &RootShellController::settingsResetNoticeRequested);
  // Two things keep this controller silent: set-up has already run, and taking the notice lowered
  // the fake's flag.
  second.setUp();
  QCoreApplication::processEvents();
  EXPECT_EQ(secondNotices.count(), 0);
}

TEST_F(ShellControllerTest, TvModeOffDoesNotGoFullScreen) {
  RootShellController shell;
  QSignalSpy fullScreen(&shell, &RootShellController::fullScreenRequested);
  shell.setUp();
  QCoreApplication::processEvents();
  EXPECT_EQ(fullScreen.count(), 0);
}

TEST_F(ShellControllerTest, UpdateDialogShowsOncePerVersion) {
  DialogHost host;
  RootShellController shell(host.item());
  // dialogsAfter is a running total. No dialog is closed between steps, so a version shown for the
  // first time raises it by one and anything else leaves it as it was.
  struct Step {
    std::optional<int> code;
    bool upToDate;
    int dialogsAfter;
  };
  // The version already shown has to be remembered across states without a code: 5 opens the first
  // dialog, the empty state keeps it at one, and 5 again adds nothing. 6 then brings the total to
  // two, and 7 adds none because its state is also up to date.
  const Step steps[] = {
      {std::nullopt, false, 0},  // checking
      {5, false, 1},             // found 5
      {5, false, 1},             // same state again
      {std::nullopt, false, 1},  // a new check running
      {5, false, 1},             // finds 5 again
      {std::nullopt, true, 1},   // up to date
      {6, false, 2},             // a higher version
      {7, true, 2},              // marked up to date: never shown
  };
  for (const Step &step : steps) {
    // The version name is built from the code, so code 6 gives "2.6", the text looked for after
    // the loop. A missing code becomes 0 in this map, while the state itself still carries the
    // empty optional.
    const QVariantMap info{{"versionCode", step.code.value_or(0)},
                           {"versionName", QStringLiteral("2.%1").arg(step.code.value_or(0))}};
    shell.setUpdateState({step.code, info, step.upToDate});
    EXPECT_TRUE(waitUntil([&] { return host.openUpdateDialogs() == step.dialogsAfter; }))
        << host.openUpdateDialogs() << " open, " << step.dialogsAfter << " expected";
  }
  EXPECT_TRUE(host.showsText(QStringLiteral("2.6")));
  host.closeUpdateDialogs();
}

TEST_F(ShellControllerTest, PendingChannelOpensThePlayerOnceTheListArrives) {
  RootShellController shell;
  QSignalSpy player(&shell, &RootShellController::playerRequested);
  shell.setPendingChannel(QString("n:b"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(calls.empty()) << "nothing while the merged list is loading";

  shell.setMergedChannelKeys(QStringList{"n:a", "n:b", "n:c"});
  EXPECT_EQ(player.count(), 0) << "at the end of the frame, not at once";
  QCoreApplication::processEvents();
  ASSERT_EQ(player.count(), 1);
  // The signal's first argument is the channel's place in the merged list: n:b is second of three,
  // so 1.
  EXPECT_EQ(player.at(0).at(0).toInt(), 1);
  EXPECT_EQ(calls, (std::vector<QString>{"clearPending"}));
}

TEST_F(ShellControllerTest, PendingChannelOpensOnceOnTheLatestListWhenBothChangeInOneFrame) {
  RootShellController shell;
  QSignalSpy player(&shell, &RootShellController::playerRequested);
  // Three changes are made before any event runs. n:b stands at index 1 in the first list and at 0
  // in the second, so a single request with 0 shows that the changes share one task, which looks
  // the key up when it runs.
  shell.setMergedChannelKeys(QStringList{"n:a", "n:b"});
  shell.setPendingChannel(QString("n:b"));
  shell.setMergedChannelKeys(QStringList{"n:b", "n:a", "n:c"});
  QCoreApplication::processEvents();
  ASSERT_EQ(player.count(), 1);
  EXPECT_EQ(player.at(0).at(0).toInt(), 0) << "the index in the list playerChannels gives";
  EXPECT_EQ(calls, (std::vector<QString>{"clearPending"}));

  // The same key again later is a new request.
  shell.setPendingChannel(QString("n:b"));
  // The count of two covers both requests: the first use must have consumed the key, or setting an
  // equal one would look like no change.
  QCoreApplication::processEvents();
  EXPECT_EQ(player.count(), 2);
}

TEST_F(ShellControllerTest, PendingChannelIsClearedWithoutPlayer) {
  struct Case {
    const char *name;
    QString key;
    bool shown;
  };
  // The first key is missing from a list that has arrived; the second is in the list, but the
  // shell is not shown. Both requests are dropped and the key is still cleared, so it cannot open
  // the player at some later moment.
  for (const Case &c : {Case{"unknown key", "n:zzz", true}, Case{"page over shell", "n:a", false}}) {
    calls.clear();
    RootShellController shell;
    QSignalSpy player(&shell, &RootShellController::playerRequested);
    shell.setShown(c.shown);
    shell.setMergedChannelKeys(QStringList{"n:a"});
    shell.setPendingChannel(c.key);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.count(), 0) << c.name;
    EXPECT_EQ(calls, (std::vector<QString>{"clearPending"})) << c.name;
  }
}

// --- The program's services over a provider scope. ---

class FakeUpdateController : public UpdateController {
 public:
  // Completes on the spot: the state is already up to date when the finished future is returned,
  // so no network or waiting is involved.
  QFuture<void> check() override {
    setState(UpdateState{.upToDate = true});
    return QtFuture::makeReadyFuture();
  }
  // Puts the controller in the state of a check that found a version, for example 5 with the name
  // "2.5", and leaves upToDate at its default.
  void found(int code) { setState(UpdateState{.info = UpdateInfo{code, QStringLiteral("2.%1").arg(code)}}); }
};

TEST(ScopeShellServices, FeedTheShellAndClearThePendingChannel) {
  // With nothing installed, current() gives the services that work over the root provider scope,
  // which are the ones under test here.
  ShellServices::install(nullptr);
  DialogHost host;
  // Kept so that it can be put back after the block, where the local scope no longer exists. The
  // host above is made first, while the shared test scope is still the root.
  ProviderScope *previousRoot = ProviderScope::root();
  FakeUpdateController *update = nullptr;
  {
    ProviderScope scope({
        updateControllerProvider.overrideWith([&update] {
          // The scope owns the controller and builds it on first use, so `update` stays null until
          // then. The null check after attach shows that attaching the shell is what builds it.
          auto fake = std::make_unique<FakeUpdateController>();
          update = fake.get();
          return fake;
        }),
        mergedChannelsProvider.overrideWithValue(AsyncValue<MergedChannelList>::data(
            testdata::channelsOf({{.name = "Alpha"}, {.name = "Bravo"}}))),
    });
    ProviderScope::setRoot(&scope);
    // Declared after the scope and so destroyed before it, which matters because attach feeds this
    // shell from the scope's providers.
    RootShellController shell(host.item());
    QSignalSpy player(&shell, &RootShellController::playerRequested);
    ShellServices::current().attach(shell);
    ASSERT_NE(update, nullptr);

    ShellServices::current().checkForUpdate();
    EXPECT_TRUE(scope.read(updateControllerProvider)->upToDate) << "the services start a check";
    update->found(5);
    ASSERT_TRUE(waitUntil([&] { return host.openUpdateDialogs() == 1; }));
    EXPECT_TRUE(host.showsText(QStringLiteral("2.5")));
    host.closeUpdateDialogs();

    const QString key = (*scope.read(mergedChannelsProvider))[1]->key;
    // The key travels from the provider through the attached services to the controller, which
    // asks for the player at index 1. The clearing goes the other way and leaves the provider
    // empty.
    scope.notifier(pendingChannelProvider).set(key);
    QCoreApplication::processEvents();
    ASSERT_EQ(player.count(), 1);
    EXPECT_EQ(player.at(0).at(0).toInt(), 1);
    const PlayerChannels channels = shell.playerChannels();
    ASSERT_EQ(channels.count(), 2);
    EXPECT_EQ(channels.at(1)->key, key);
    EXPECT_FALSE(scope.read(pendingChannelProvider)->has_value());
    // Another pass of events shows that emptying the provider is not itself taken for a new
    // request.
    QCoreApplication::processEvents();
    EXPECT_EQ(player.count(), 1);
  }
  ProviderScope::setRoot(previousRoot);
}

TEST_F(ShellControllerTest, RootShellShowsTheSettingsResetSnack) {
  fake->settingsReset = true;
  // The fixture has installed the fake before this window is built, so the controller inside the
  // root shell takes its notice from the fake and not from a preference store.
  ShellWindow window(1280, 720);
  QQuickItem *snack = window.item("settingsResetSnack");
  ASSERT_NE(snack, nullptr);
  ASSERT_TRUE(waitUntil([&] { return snack->isVisible(); }));
  EXPECT_EQ(snack->property("text").toString(),
            QStringLiteral("Your settings could not be read and were reset."));
}

TEST(ScopeShellServices, SettingsResetNoticeComesFromThePreferenceStoreOnce) {
  ShellServices::install(nullptr);
  ProviderScope *previousRoot = ProviderScope::root();
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("preferences.json"));
  {
    // Has a block of its own so that the file is written out and closed before the store loads it.
    QFile bad(path);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
  }
  // The first pass loads the broken file and must report the reset once. The second loads the same
  // path and must report nothing, so the reset may not be told again at the next start.
  for (const bool broken : {true, false}) {
    const auto store = PreferenceStore::load(path);
    ProviderScope scope({prefsProvider.overrideWithValue(store)});
    ProviderScope::setRoot(&scope);
    EXPECT_EQ(ShellServices::current().takeSettingsResetNotice(), broken);
    EXPECT_FALSE(ShellServices::current().takeSettingsResetNotice());
    // Put back inside the loop, before this pass's scope is destroyed, so the root does not point
    // to a dead scope.
    ProviderScope::setRoot(previousRoot);
  }
}

TEST_F(ShellControllerTest, SeeAllSelectsTheGroupThenChannels) {
  RootShellController shell;
  shell.seeAll("g:news");
  EXPECT_EQ(calls, (std::vector<QString>{"group:g:news"}));
  EXPECT_EQ(shell.currentIndex(), RootShellController::Channels);
  // There are five destinations, indexes 0 to 4, so 9 is out of range and must leave the current
  // tab as it is.
  shell.goTo(9);
  EXPECT_EQ(shell.currentIndex(), RootShellController::Channels);
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// With the pointer: from the channels tab, whose search field has the
// focus, to the sources tab, and a sheet opened there and closed with Escape.
// The arrow keys then go on from a visible item of the shell, not from the
// window itself or the closed sheet.
TEST(RootShell, ArrowsAfterAPointerOpenedSheetCloseReachAVisibleItem) {
  test::ShellWindow window;
  window.goTo(RootShellController::Channels);
  QQuickItem *search = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (search = window.item("searchField")) && search->isVisible(); }));
  // Focus is placed in the channels tab on purpose: the click that follows hides that tab, so the
  // focus is left with an item that can no longer be seen.
  search->forceActiveFocus();
  auto *repeater = window.item("navigationRail")->property("items").value<QObject *>();
  QQuickItem *sources = nullptr;
  QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, sources),
                            Q_ARG(int, RootShellController::Sources));
  ASSERT_NE(sources, nullptr);
  QTest::mouseClick(&window.view(), Qt::LeftButton, {},
                    sources->mapToScene(QPointF(sources->width() / 2, sources->height() / 2)).toPoint());
  ASSERT_EQ(window.currentIndex(), RootShellController::Sources);
  QQuickItem *add = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (add = window.item("addSourceButton")) && add->isVisible(); }));
  const QPointF centre = add->mapToScene(QPointF(add->width() / 2, add->height() / 2));
  QTest::mouseClick(&window.view(), Qt::LeftButton, {}, centre.toPoint());
  // Looked up as a plain object because a Qt Quick popup is not an item. The waits on `opened` and
  // `visible` let its opening and closing finish before the next key is sent.
  QObject *sheet = window.root()->findChild<QObject *>(QStringLiteral("addSheet"));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return sheet->property("opened").toBool(); }));
  QTest::keyClick(&window.view(), Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !sheet->property("visible").toBool(); }));
  QTest::keyClick(&window.view(), Qt::Key_Left);
  QQuickItem *focused = window.view().activeFocusItem();
  ASSERT_NE(focused, nullptr);
  // The content item is what Qt reports when no particular item has the focus, so landing there
  // counts as lost. The ancestor check below also rules out an item that belongs to the closed
  // sheet.
  EXPECT_NE(focused, window.view().contentItem());
  EXPECT_TRUE(focused->isVisible()) << focused->parentItem()->objectName().toStdString();
  EXPECT_TRUE(window.item("rootShell")->isAncestorOf(focused));
}

}  // namespace
}  // namespace solvane
