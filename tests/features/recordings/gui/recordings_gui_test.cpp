// "My recordings" in the root application with the real recording service
// recording a loopback stream. Runs under Xvfb (the file player draws with
// OpenGL).

#include "features/player/gui/two_colour.h"
#include "features/recordings/gui/recordings_world.h"
#include "support/quick_host.h"
#include "support/wait.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Runs each test against a fresh application window in English. The helpers look up QML objects by
// object name and read the controller's models through properties, so a renamed object, property
// or role shows up here only at run time.
class RecordingsGui : public ::testing::Test {
 protected:
  // The tests read the controller's models straight away, so both the window and the controller
  // must exist first. A fatal failure here keeps the test body from running.
  void SetUp() override {
    world.show({960, 700});
    ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.controller(); }));
  }

  QAbstractItemModel *model(const char *name) const {
    return world.controller()->property(name).value<QAbstractItemModel *>();
  }
  // Finds the role number by its name, since roleNames() maps numbers to names. A name the model
  // lacks yields 0, Qt's display role, and not an error.
  QVariant at(const char *list, int row, const char *role) const {
    QAbstractItemModel *m = model(list);
    const int r = m->roleNames().key(role);
    return m->data(m->index(row, 0), r);
  }
  QObject *popup(const char *name) const { return world.view.rootObject()->findChild<QObject *>(name); }
  // A popup that does not exist counts as closed, so a wait for closing would also pass on a
  // misspelt name. Wait for opening first.
  bool opened(const char *name) const { return popup(name) && popup(name)->property("opened").toBool(); }
  // Emits the button's clicked signal directly. This tests the handler, not whether the button can
  // be reached by mouse or is enabled. The assertion leaves only this helper, so the calling test
  // goes on after a failure.
  void click(const char *name) const {
    auto *button = world.view.rootObject()->findChild<QObject *>(name);
    ASSERT_NE(button, nullptr) << name;
    QMetaObject::invokeMethod(button, "clicked");
  }

  test::RecordingsWorld world{QStringLiteral("en")};
};

TEST_F(RecordingsGui, RecordStopListPlayAndDelete) {
  EXPECT_TRUE(world.item("noFiles")->isVisible());
  EXPECT_FALSE(world.item("jobsHeading")->isVisible());

  world.recordNow();
  ASSERT_TRUE(
      test::waitUntil([&] { return model("jobs")->rowCount() == 1 && model("files")->rowCount() == 1; }));
  EXPECT_EQ(at("jobs", 0, "kind"), "recording");
  // The file still being written offers no delete.
  EXPECT_FALSE(at("files", 0, "deletable").toBool());

  // Closing the window asks first; keeping it open goes on recording.
  world.view.close();
  // The question opens in place of closing, so the window must still be visible afterwards.
  ASSERT_TRUE(test::waitUntil([&] { return opened("closeQuestion"); }));
  EXPECT_TRUE(world.view.isVisible());
  click("keepOpenButton");
  ASSERT_TRUE(test::waitUntil([&] { return !opened("closeQuestion"); }));
  ASSERT_TRUE(world.running());

  // Stopping ends the job with its file, which may now be deleted.
  ASSERT_TRUE(test::waitUntil([&] { return world.running()->bytes > 100'000; }, 30s));
  // The id is read while the job still runs, because running() is empty once the job has ended.
  QMetaObject::invokeMethod(world.controller(), "stopJob", Q_ARG(QString, world.running()->id));
  ASSERT_TRUE(test::waitUntil([&] { return model("jobs")->rowCount() == 0; }));
  // The job leaves the list and the file becomes deletable in separate steps, so each has its own
  // wait.
  ASSERT_TRUE(test::waitUntil([&] { return at("files", 0, "deletable").toBool(); }));
  const QString path = at("files", 0, "path").toString();
  // The engine still keeps the finished job after the page's job list has become empty, which is
  // where its final state can be read.
  const RecordingJob done = world.service->engine()->jobs().at(0);
  EXPECT_EQ(done.status, "done");
  EXPECT_EQ(done.filePath, path);
  // The job's counter must have settled on the size on disk, with nothing written after the last
  // count.
  EXPECT_EQ(done.bytes, QFileInfo(path).size());
  EXPECT_FALSE(world.running());

  // The card opens the file player, which plays the file.
  QQuickItem *card = test::findVisual(
      world.view.contentItem(), [](QQuickItem *i) { return i->objectName() == QLatin1String("fileCard"); });
  ASSERT_NE(card, nullptr);
  QMetaObject::invokeMethod(card, "activate");
  ASSERT_TRUE(test::waitUntil([&] { return world.item("filePlayerScreen") != nullptr; }));
  QObject *player = world.item("filePlayerScreen")->property("controller").value<QObject *>();
  // The slider is usable only once the length is known, so this wait comes before the check on it.
  ASSERT_TRUE(test::waitUntil([&] { return player->property("duration").toDouble() > 0; }, 30s));
  EXPECT_TRUE(world.item("seekSlider")->isEnabled());
  QTest::keyClick(&world.view, Qt::Key_Escape);
  // The lookup returning null shows that the page is gone, not just covered.
  ASSERT_TRUE(test::waitUntil([&] { return world.item("filePlayerScreen") == nullptr; }));

  // Deleting asks first: cancel keeps the file, delete removes it.
  QQuickItem *del = test::findVisual(world.view.contentItem(), [](QQuickItem *i) {
    // Requiring visibility passes over a hidden button of the same name.
    return i->objectName() == QLatin1String("deleteFileButton") && i->isVisible();
  });
  ASSERT_NE(del, nullptr);
  QMetaObject::invokeMethod(del, "clicked");
  ASSERT_TRUE(test::waitUntil([&] { return opened("deleteRecordingDialog"); }));
  click("cancelDeleteRecordingButton");
  ASSERT_TRUE(test::waitUntil([&] { return !opened("deleteRecordingDialog"); }));
  // Checked on disk, since the list alone would not show a file removed behind it.
  EXPECT_TRUE(QFileInfo::exists(path));
  QMetaObject::invokeMethod(del, "clicked");
  ASSERT_TRUE(test::waitUntil([&] { return opened("deleteRecordingDialog"); }));
  click("deleteRecordingButton");
  ASSERT_TRUE(test::waitUntil([&] { return model("files")->rowCount() == 0; }));
  // The row disappearing does not prove that the file went too.
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(world.item("noFiles")->isVisible());
}

TEST_F(RecordingsGui, TheFilePlayerDrawsTheRightWayUpAndSeeksWhereClicked) {
  // Opens the file through the QML singleton, so this test needs no recording and no card in the
  // list.
  auto *actions =
      world.view.engine()->singletonInstance<QObject *>(qmlTypeId("Solvane", 1, 0, "RecordingActions"));
  QMetaObject::invokeMethod(actions, "openFile", Q_ARG(QString, test::TestMedia::twoColour()));
  ASSERT_TRUE(test::waitUntil([&] { return world.item("filePlayerScreen") != nullptr; }));
  QObject *player = world.item("filePlayerScreen")->property("controller").value<QObject *>();
  QString seen;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        // Until a picture is drawn the result is neither of the two. Accepting both ends the wait
        // as soon as there is one, so an inverted picture fails at once with a clear message and
        // not by running out of time.
        seen = test::twoColourOrientation(world.view.grabWindow(), world.item("filePlayerVideo"));
        return seen == QLatin1String("upright") || seen == QLatin1String("upside down");
      },
      30s))
      << seen.toStdString();
  EXPECT_EQ(seen.toStdString(), "upright");

  // A click at three quarters of the bar: three quarters of the minute.
  ASSERT_TRUE(test::waitUntil([&] { return player->property("duration").toDouble() > 0; }, 30s));
  // Read once, so that the click and the expected position use the same length. For 60,000 ms the
  // target is 45,000.
  const double duration = player->property("duration").toDouble();
  // The next frame lays the bar out beside the length it now shows.
  QSignalSpy frame(&world.view, &QQuickWindow::frameSwapped);
  ASSERT_TRUE(test::waitUntil([&] { return frame.count() > 0; }));
  QTest::mouseClick(&world.view, Qt::LeftButton, {}, test::sliderPoint(world.item("seekSlider"), 0.75));
  // The file keeps playing after the click, so the position may move on while it is polled; two
  // seconds allow for that.
  EXPECT_TRUE(test::waitUntil([&] {
    return std::abs(player->property("position").toDouble() - 0.75 * duration) < 2000;
  })) << player->property("position").toDouble()
      << " of " << duration;
}

// A clip green until its last two seconds, then magenta: a seek into its
// last frames, playing or paused, shows the picture of the new position, and
// so does a seek back that the file's end overtakes.
TEST_F(RecordingsGui, ASeekNearTheEndShowsTheNewPicture) {
  const QString path = world.dir.filePath("green_then_magenta.mp4");
  // 250 frames at 25 per second, green up to 8 s and magenta from there, with a keyframe each
  // second. The colour at the centre thus tells which side of 8 s the shown frame comes from.
  ASSERT_EQ(
      QProcess::execute("ffmpeg",
                        {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "color=c=green:size=160x120:rate=25:duration=10,drawbox=x=0:y=0:w=160:h="
                         "120:color=magenta:t=fill:enable='gte(t,8)'",
                         "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", path}),
      0);
  auto *actions =
      world.view.engine()->singletonInstance<QObject *>(qmlTypeId("Solvane", 1, 0, "RecordingActions"));
  QMetaObject::invokeMethod(actions, "openFile", Q_ARG(QString, path));
  ASSERT_TRUE(test::waitUntil([&] { return world.item("filePlayerScreen") != nullptr; }));
  QObject *player = world.item("filePlayerScreen")->property("controller").value<QObject *>();
  QQuickItem *video = world.item("filePlayerVideo");
  // Item positions are in logical units and the grabbed image is in device pixels, so the point is
  // scaled: at a ratio of 2, (300, 200) becomes (600, 400).
  const auto centre = [&] {
    const QImage shot = world.view.grabWindow();
    const QPointF p = video->mapToScene(QPointF(video->width() / 2, video->height() / 2));
    return shot.pixelColor((p * shot.devicePixelRatio()).toPoint());
  };
  // The limits are loose because the colours pass through YUV and back. ffmpeg's green is only
  // half bright, at 128, hence the low bound of 90.
  const auto isGreen = [](const QColor &c) { return c.green() > 90 && c.red() < 60 && c.blue() < 60; };
  const auto isMagenta = [](const QColor &c) { return c.red() > 160 && c.blue() > 160 && c.green() < 90; };
  const auto seekTo = [&](double ms) { QMetaObject::invokeMethod(player, "seek", Q_ARG(double, ms)); };
  ASSERT_TRUE(test::waitUntil([&] { return player->property("duration").toDouble() > 9000; }, 30s));
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    seekTo(1000);
    // Seeing green first makes sure that the magenta awaited later comes from the next seek and
    // was not left on screen by the previous pass.
    ASSERT_TRUE(test::waitUntil([&] { return isGreen(centre()); }, 30s)) << centre().name().toStdString();
    // Toggles only when the state is not the wanted one: with paused true and the player playing,
    // true != false holds and it pauses; if it already stands still, true != true fails and it is
    // left alone.
    if (paused != !player->property("playing").toBool()) QMetaObject::invokeMethod(player, "playOrPause");
    ASSERT_TRUE(test::waitUntil([&] { return player->property("playing").toBool() != paused; }));
    // 40 ms before the end of 10,000 ms, which is the very last frame. While playing, the end of
    // the file follows almost at once and can overtake the seek back.
    seekTo(9960);
    ASSERT_TRUE(test::waitUntil([&] { return isMagenta(centre()); }, 10s)) << centre().name().toStdString();
    // Back while the last frames play or stand.
    seekTo(1000);
    EXPECT_TRUE(test::waitUntil([&] { return isGreen(centre()); }, 10s)) << centre().name().toStdString();
    // The picture alone is not enough: a seek lost to the end would leave the position near
    // 10,000. Counting from 1000, the limit leaves four seconds for playback to move on.
    EXPECT_LT(player->property("position").toDouble(), 5000);
  }
}

TEST_F(RecordingsGui, WithoutARecordingTheWindowClosesAtOnce) {
  // The keyboard reaches the page's controls.
  QTest::keyClick(&world.view, Qt::Key_Down);
  QQuickItem *focused = world.view.activeFocusItem();
  // The focus must have moved to a control inside the page. Focus on the page itself would leave
  // the arrow keys with nothing to act on.
  ASSERT_NE(focused, nullptr);
  EXPECT_NE(focused, world.item("recordingsScreen"));
  EXPECT_TRUE(world.item("recordingsScreen")->isAncestorOf(focused));

  // A recording that is only scheduled is listed as a job but is not running, so it must not bring
  // up the question on closing.
  world.scheduleInAnHour();
  ASSERT_TRUE(test::waitUntil([&] { return model("jobs")->rowCount() == 1; }));
  EXPECT_EQ(at("jobs", 0, "kind"), "scheduled");

  // Only a local folder is taken; the engine's jobs stay listed after it.
  QObject *ctl = world.controller();
  QMetaObject::invokeMethod(ctl, "chooseFolder", Q_ARG(QUrl, QUrl("https://example.org/folder")));
  // A refused folder changes nothing, so there is no event to wait for and the old value is
  // compared directly.
  EXPECT_EQ(ctl->property("folder").toString(), world.folder);
  // The test does not create this folder before choosing it.
  const QString other = world.dir.filePath("Other");
  QMetaObject::invokeMethod(ctl, "chooseFolder", Q_ARG(QUrl, QUrl::fromLocalFile(other)));
  ASSERT_TRUE(test::waitUntil([&] { return ctl->property("folder").toString() == other; }));
  EXPECT_EQ(model("jobs")->rowCount(), 1);
  // The choice must reach the stored preferences as well as the controller.
  EXPECT_EQ(world.scope->read(prefsProvider)->getString("recordingsDir"), other);

  world.view.close();
  EXPECT_TRUE(test::waitUntil([&] { return !world.view.isVisible(); }));
  EXPECT_FALSE(opened("closeQuestion"));
}

// The program closed while it recorded: at the next start the file's card
// says the recording was cut short, as its job does.
TEST(RecordingsCards, AnInterruptedRecordingSaysSo) {
  // Declared ahead of the world because the callback given to its constructor fills it in.
  QString path;
  test::RecordingsWorld world(QStringLiteral("en"), [&](const QString &folder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    path = folder + "/Loopback News 2026-12-26 01-00.ts";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300'000, '\x47'));
    file.close();
    RecordingJob job;
    job.id = "cut";
    job.title = "Loopback News";
    job.channelName = "Loopback News";
    job.url = "http://127.0.0.1:9/live.ts";
    job.start = QDateTime::currentDateTime().addSecs(-600);
    // Saved as still recording although nothing records it: this is the state a program leaves
    // behind when it closes in the middle of a job, and what the "Interrupted" text is derived
    // from.
    job.status = "recording";
    job.filePath = path;
    ASSERT_TRUE(JobStore(folder).save({job}));
  });
  world.show({960, 700});
  ASSERT_TRUE(test::waitUntil([&] { return world.view.isExposed() && world.controller(); }));
  auto *files = world.controller()->property("files").value<QAbstractItemModel *>();
  ASSERT_TRUE(test::waitUntil([&] { return files->rowCount() == 1; }, 20s));
  const QString line = files->data(files->index(0, 0), files->roleNames().key("line")).toString();
  EXPECT_TRUE(line.endsWith(" · Interrupted (the recorded part was kept)")) << line.toStdString();
  // The card on screen shows it.
  ASSERT_TRUE(test::waitUntil([&] {
    // The model can have the row before its card is built, so the window is searched until a
    // visible item carries exactly the model's text.
    return test::findVisual(world.view.contentItem(), [&](QQuickItem *i) {
      return i->isVisible() && i->property("text").toString() == line;
    });
  }));
}

// A file played to its end, by keys alone: the length and position stay,
// the slider keeps the focus, Play starts the file again and Escape leaves.
TEST(FilePlayerKeys, AtTheEndTheSliderKeepsTheFocusAndPlayStartsAgain) {
  // Built before the clip is made, because the clip goes into the folder this world provides.
  test::RecordingsWorld world(QStringLiteral("en"));
  ASSERT_TRUE(QDir().mkpath(world.folder));
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", world.folder + "/Short clip.mp4"});
  ASSERT_TRUE(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0);
  world.show({960, 700});
  QQuickView &view = world.view;
  ASSERT_TRUE(test::waitUntil([&] { return view.isExposed() && world.controller(); }));
  // Walks from the focused item up through its parents, so a named item also matches when the
  // focus is on something inside it. With no focus at all the answer is no.
  const auto focusedIn = [&](const char *name) {
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
      if (i->objectName() == QLatin1String(name)) return true;
    }
    return false;
  };
  ASSERT_TRUE(test::waitFor(
      "the file's card",
      [&] {
        return test::findVisual(view.contentItem(),
                                [](QQuickItem *i) { return i->objectName() == "fileCard"; });
      },
      20s));
  // Down from the folder button reaches the file's card or its delete
  // button beside it.
  for (int i = 0; i < 3 && !focusedIn("deleteFileButton") && !focusedIn("fileCard"); ++i)
    QTest::keyClick(&view, Qt::Key_Down);
  // Left is tried first, then right, as the card may be on either side. The check is repeated
  // before each key, so once the focus has left the delete button no second key moves it on.
  for (const Qt::Key side : {Qt::Key_Left, Qt::Key_Right}) {
    if (focusedIn("deleteFileButton")) QTest::keyClick(&view, side);
  }
  ASSERT_TRUE(focusedIn("fileCard"));
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_TRUE(test::waitFor("the file player", [&] { return world.item("filePlayerScreen") != nullptr; }));
  QObject *player = world.item("filePlayerScreen")->property("controller").value<QObject *>();
  QQuickItem *slider = world.item("seekSlider");
  ASSERT_TRUE(test::waitFor("the play button's focus", [&] { return focusedIn("playPauseButton"); }));
  // A disabled slider is skipped by Tab, so the length must be known before the key is sent.
  ASSERT_TRUE(test::waitFor(
      "the length", [&] { return slider->isEnabled(); }, 30s));
  QTest::keyClick(&view, Qt::Key_Tab);
  ASSERT_EQ(view.activeFocusItem(), slider);

  // Not playing is also true of a paused or unopened file, so the position must be within the last
  // 200 ms of the two seconds as well.
  const auto atTheEnd = [&] {
    return !player->property("playing").toBool() && player->property("position").toDouble() >= 1800;
  };
  ASSERT_TRUE(test::waitFor("the end of the file", atTheEnd, 30s));
  // Disabling the slider at the end, even briefly, would take the focus from it, and someone using
  // only keys would lose their place.
  EXPECT_EQ(view.activeFocusItem(), slider);
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_EQ(world.item("durationText")->property("text").toString(), "00:02");
  // The last position is still under 2000 ms and the text drops the fraction.
  EXPECT_EQ(world.item("positionText")->property("text").toString(), "00:01");
  EXPECT_GT(slider->property("value").toDouble(), 1800);

  // The remote's play key, then the play button, each start it again.
  QTest::keyClick(&view, Qt::Key_MediaPlay);
  // Both conditions are needed: the flag can change while the position still shows the old end.
  ASSERT_TRUE(test::waitFor("playing from the start", [&] {
    return player->property("playing").toBool() && player->property("position").toDouble() < 1000;
  }));
  EXPECT_EQ(view.activeFocusItem(), slider);
  ASSERT_TRUE(test::waitFor("the second end", atTheEnd, 30s));
  // Goes back by the way Tab came, from the slider to the play button.
  QTest::keyClick(&view, Qt::Key_Backtab);
  ASSERT_TRUE(focusedIn("playPauseButton"));
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_TRUE(test::waitFor("playing again", [&] { return player->property("playing").toBool(); }));

  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(test::waitFor("the page gone", [&] { return world.item("filePlayerScreen") == nullptr; }));
  // The focus must return to the list page, on the page itself or a control in it, or the keys
  // would have nowhere to go.
  EXPECT_TRUE(world.item("recordingsScreen")->hasActiveFocus() || focusedIn("recordingsScreen"));
}

}  // namespace
}  // namespace solvane
