// The caption sheet and overlay in a real window, driven by keys, over the
// captions controller with fake services.

#include "domain/captions/caption_controller.h"
#include "domain/captions/fake_caption_services.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"
#include "support/contrast.h"
#include "support/quick_host.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// The aliases let the tests reach the sheet and overlay from C++. The picture comes first and so
// lies beneath the captions; it stays transparent until a test colours it.
constexpr char kHost[] = R"(import QtQuick
import Solvane
Item {
    width: 900; height: 700
    property alias overlay: overlay
    property alias sheet: sheet
    Rectangle { objectName: "picture"; anchors.fill: parent; color: "transparent" }
    CaptionOverlay { id: overlay; anchors.fill: parent }
    CaptionSheet { id: sheet }
}
)";

// Makes a link that holds a channel with nothing but its address; the second part stays null.
StreamLink linkTo(const QString &url) {
  Channel row;
  row.setUrl(url);
  return {std::make_shared<const Channel>(row), nullptr};
}

class CaptionSheetGuiTest : public ::testing::Test {
 protected:
  CaptionSheetGuiTest()
      : fake(std::make_shared<test::FakeCaptionServices>()),
        scope({prefsProvider.overrideWithValue(PreferenceStore::load(home.file("preferences.json"))),
               deviceIsTvProvider.overrideWithValue(false),
               captionServicesProvider.overrideWithValue(std::shared_ptr<CaptionServices>(fake))}) {
    // With this model installed a start needs no download; the download test clears it again.
    fake->installed[SpeechModel::tiny] = true;
    // The root must be set before showHost creates the QML.
    ProviderScope::setRoot(&scope);
    (void)scope.notifier(localeProvider).set(QStringLiteral("en"));
    // Only names the player's channel and starts nothing; the switch in the sheet later starts on
    // this link.
    captions().setPlayerLink(linkTo("http://now"));
    QString error;
    host = test::showHost(view, kHost, QUrl("captions_host.qml"), error);
    EXPECT_TRUE(host) << error.toStdString();
  }
  ~CaptionSheetGuiTest() override { ProviderScope::setRoot(nullptr); }

  CaptionController &captions() { return scope.notifier(captionControllerProvider); }
  const CaptionState &state() { return *scope.read(captionControllerProvider); }
  QObject *sheet() { return host->property("sheet").value<QObject *>(); }
  bool sheetOpen() { return sheet()->property("visible").toBool(); }
  // Searches from the window's content item and anew at each call, so items made later are found.
  // The result is null while there is no such item.
  QQuickItem *find(const char *name) {
    return test::findVisual(view.contentItem(),
                            [&](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
  }
  // A missing or hidden box reads as an empty text, so waiting for "" means waiting for the box to
  // go.
  QString overlayText() {
    QQuickItem *box = find("captionBox");
    if (!box || !box->isVisible()) return {};
    return find("captionText")->property("text").toString().mid(1);  // after the direction mark
  }
  // Returns once the switch has the focus, since the tests then press Space and a key goes to the
  // focused item.
  void openSheet() {
    QMetaObject::invokeMethod(sheet(), "open");
    ASSERT_TRUE(test::waitUntil(
        [&] { return sheetOpen() && find("captionSwitch") && find("captionSwitch")->hasActiveFocus(); }));
  }

  // The order of these members matters: the scope's preferences need home and its services need
  // fake. The view comes after the scope, so it is destroyed while the scope still exists.
  test::TempDir home;
  std::shared_ptr<test::FakeCaptionServices> fake;
  ProviderScope scope;
  QQuickView view;
  QQuickItem *host = nullptr;
};

TEST_F(CaptionSheetGuiTest, TheSwitchStartsOnThePlayersLinkAndClosesAtOnce) {
  fake->holdWorkers = true;  // the start cannot finish while we look
  openSheet();
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  EXPECT_EQ(state().phase, CaptionPhase::preparing);  // not running yet: the sheet did not wait
  EXPECT_EQ(overlayText(), "Preparing captions…");
  // Lets the held worker finish starting; until here the state had to stay at preparing.
  fake->openGate(0);
  ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::running; }));
  EXPECT_EQ(fake->taps.at(0)->url, "http://now");
  EXPECT_EQ(overlayText(), "");  // running without a caption: no box
  // The caption is sent by hand, so the text appears only when the test wants it.
  emit fake->workers[0]->caption("Hello there.");
  EXPECT_TRUE(test::waitUntil([&] { return overlayText() == "Hello there."; }));
}

TEST_F(CaptionSheetGuiTest, AFailureShowsItsCauseWithTheSwitchOffAndGoes) {
  fake->failTap = true;
  test::await(captions().start(linkTo("http://now")));
  ASSERT_EQ(state().phase, CaptionPhase::error);
  // The state is already error, but the window follows in its own time, so the text is waited for.
  EXPECT_TRUE(test::waitUntil([&] {
    return overlayText() == "Captions could not start on this channel\n(the speech engine failed)";
  }));
  openSheet();
  EXPECT_FALSE(find("captionSwitch")->property("checked").toBool());
  // Switching on again starts afresh.
  fake->failTap = false;
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_TRUE(test::waitUntil([&] { return !sheetOpen() && state().phase == CaptionPhase::running; }));

  fake->failTap = true;
  test::await(captions().start(linkTo("http://now")));
  // The text must be up before the clock moves, or its absence afterwards would prove nothing.
  EXPECT_TRUE(test::waitUntil([&] { return overlayText() != ""; }));
  // The clock is the fake's own, so seven seconds pass at once, and both the message and the error
  // state must go.
  fake->manualClock.advance(7s);
  EXPECT_TRUE(test::waitUntil([&] { return overlayText() == ""; }));
  EXPECT_EQ(state().phase, CaptionPhase::off);
}

TEST_F(CaptionSheetGuiTest, DownloadWithoutSizeShowsZeroPercent) {
  fake->installed.clear();
  // Not awaited here: without a model the start cannot end before finishDownload is called below.
  auto starting = captions().start(linkTo("http://now"));
  EXPECT_TRUE(test::waitUntil([&] { return overlayText() == "Downloading caption file (once)… 0%"; }));
  // 0.426 is 42.6 percent and must show as 43, so the value is rounded rather than cut off.
  fake->progress(SpeechModel::tiny, 0.426);
  EXPECT_TRUE(test::waitUntil([&] { return overlayText() == "Downloading caption file (once)… 43%"; }));
  fake->finishDownload(SpeechModel::tiny);
  // The start is seen through to its end, so none of it is left running when the fixture goes.
  test::await(std::move(starting));
}

TEST_F(CaptionSheetGuiTest, DeleteStopsCaptionsThenClosesTheSheet) {
  // Captions run first, so that deleting has something to stop; the phase must be off afterwards.
  test::await(captions().start(linkTo("http://now")));
  openSheet();
  QQuickItem *button = find("deleteCaptionFiles");
  ASSERT_TRUE(button);
  QMetaObject::invokeMethod(button, "activate");
  EXPECT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  EXPECT_EQ(state().phase, CaptionPhase::off);
  EXPECT_EQ(fake->deletes, 1);
}

TEST_F(CaptionSheetGuiTest, ChoosingAQualityStoresItAndSelectsTheChip) {
  openSheet();
  QQuickItem *base = find("modelChip_base");
  ASSERT_TRUE(base);
  QMetaObject::invokeMethod(base, "activate");
  EXPECT_TRUE(test::waitUntil([&] { return base->property("selected").toBool(); }));
  // The choice must reach the stored preference as well as the chip, and the sheet stays open,
  // unlike after the switch or deletion.
  EXPECT_EQ(fake->prefs[CaptionPreference::model], "base");
  EXPECT_FALSE(find("modelChip_tiny")->property("selected").toBool());
  EXPECT_TRUE(sheetOpen());
}

TEST_F(CaptionSheetGuiTest, TheBoxKeepsItsTextReadableOverAWhitePicture) {
  find("picture")->setProperty("color", QColor(Qt::white));
  // Returns an assertion result rather than a bool, so a failure says whether the text, the frame
  // or the contrast was missing.
  const auto readable = [&](const QString &shown) {
    if (!test::waitUntil([&] { return overlayText() == shown; }))
      return ::testing::AssertionFailure() << "not shown";
    // The spy is made once the text is set, and update() asks for a new frame, so the grab follows
    // a frame drawn with that text.
    QSignalSpy frame(&view, &QQuickWindow::frameSwapped);
    view.update();
    if (!test::waitUntil([&] { return frame.count() > 0; }))
      return ::testing::AssertionFailure() << "no frame";
    const QImage shot = view.grabWindow();
    const double ratio = test::textContrast(shot, find("captionText"));
    // A ratio of exactly 4.5 passes; below it the message gives the ratio and the colour found
    // behind the text.
    if (ratio >= 4.5) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ratio << ":1 over " << test::colourBehind(shot, find("captionText")).name().toStdString();
  };
  test::await(captions().start(linkTo("http://now")));
  // back() is the worker made last, which belongs to the start just awaited.
  emit fake->workers.back()->caption("Hello there.");
  EXPECT_TRUE(readable("Hello there."));
  // The grey status line of a failed start.
  fake->failTap = true;
  test::await(captions().start(linkTo("http://now")));
  EXPECT_TRUE(readable("Captions could not start on this channel\n(the speech engine failed)"));
}

}  // namespace
}  // namespace solvane
