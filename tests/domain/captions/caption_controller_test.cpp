/*
 * Drives the caption controller with fakes for preferences, model downloads, speech workers, audio
 * taps and the clock, and checks the state it publishes. A start gets the model, then a worker,
 * then a tap on the link's address; sound from the tap is fed to the worker, whose captions become
 * the state's text. Operations that have to wait on a fake are launched and kept. The test then
 * moves the fake along, by finishing a download, opening a gate or advancing the clock, and looks
 * at the phase that follows.
 */
#include "domain/captions/caption_controller.h"

#include "domain/captions/fake_caption_services.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

using namespace std::chrono_literals;
using test::FakeCaptionServices;

StreamLink linkTo(const QString &url) {
  Channel row;
  row.setUrl(url);
  row.userAgent = QStringLiteral("Box/1");
  return {std::make_shared<const Channel>(row), nullptr};
}

class CaptionControllerTest : public ::testing::Test {
 protected:
  // The initialisers depend on the order of the members: the scope is given the fake, and the
  // controller is a reference obtained from the scope. The tiny model counts as installed, so a
  // test that wants a download clears the list first.
  CaptionControllerTest()
      : fake(std::make_shared<FakeCaptionServices>()),
        scope({captionServicesProvider.overrideWithValue(std::shared_ptr<CaptionServices>(fake))}),
        captions(scope.notifier(captionControllerProvider)) {
    fake->installed[SpeechModel::tiny] = true;
  }
  // Gates are opened before the tasks are awaited, since a task held at a closed gate would not
  // end and the wait would hang. Doing it in the destructor body keeps the fake and the scope
  // alive until the tasks are done.
  ~CaptionControllerTest() override {
    for (auto &gate : fake->gates)
      if (!gate->future().isFinished()) gate->finish();
    for (auto &task : running) test::await(std::move(task));
  }

  const CaptionState &state() { return *scope.read(captionControllerProvider); }
  // Runs an operation that may wait on the fakes; finished later.
  void launch(QCoro::Task<void> task) { running.push_back(std::move(task)); }
  // For checks with no phase to wait for, such as a count that must not have grown: lets queued
  // events run first.
  void settle() { QCoreApplication::processEvents(); }

  std::shared_ptr<FakeCaptionServices> fake;
  ProviderScope scope;
  CaptionController &captions;
  std::vector<QCoro::Task<void>> running;
};

TEST_F(CaptionControllerTest, StartsWithAnInstalledModelAndTapsTheLinksStream) {
  test::await(captions.start(linkTo("http://127.0.0.1/a")));
  EXPECT_EQ(state().phase, CaptionPhase::running);
  ASSERT_EQ(fake->taps.size(), 1u);
  EXPECT_EQ(fake->taps[0]->url, "http://127.0.0.1/a");
  EXPECT_EQ(fake->taps[0]->headers, (RequestHeaders{{"User-Agent", "Box/1"}}));
  emit fake->taps[0]->samples(QVector<float>(4800, 0.1f));
  EXPECT_EQ(fake->workers[0]->fed, 4800);
  EXPECT_EQ(fake->downloadsStarted, 0);
}

TEST_F(CaptionControllerTest, OfTwoQuickStartsOnlyTheLaterRuns) {
  fake->holdWorkers = true;
  launch(captions.start(linkTo("http://a")));
  launch(captions.start(linkTo("http://b")));
  // Both starts have reached their worker and are held there. Opening gate 1 first lets the later
  // start finish, so the earlier one comes back to find itself overtaken: its worker is stopped
  // and it opens no tap.
  ASSERT_EQ(fake->gates.size(), 2u);
  fake->openGate(1);
  ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::running; }));
  fake->openGate(0);  // the earlier start's worker arrives late
  ASSERT_TRUE(test::waitUntil([&] { return fake->workers[0]->stopped; }));
  EXPECT_FALSE(fake->workers[1]->stopped);
  ASSERT_EQ(fake->taps.size(), 1u);
  EXPECT_EQ(fake->taps[0]->url, "http://b");
  EXPECT_EQ(state().phase, CaptionPhase::running);
}

TEST_F(CaptionControllerTest, DownloadProgressThenStopCancelsAndStaysOff) {
  fake->installed.clear();
  launch(captions.start(linkTo("http://a")));
  EXPECT_EQ(state().phase, CaptionPhase::downloading);
  EXPECT_EQ(state().progress, 0.0);
  fake->progress(SpeechModel::tiny, 0.5);
  EXPECT_EQ(state().progress, 0.5);
  test::await(captions.stop());
  settle();
  EXPECT_EQ(fake->cancels, 1);
  EXPECT_EQ(state(), CaptionState{});
  // The cancelled download still ends the waiting start with a failure, which is logged. The state
  // must stay off all the same and not turn to error.
  EXPECT_EQ(fake->logLines.filter("captions: start failed at model: ").size(), 1);
  EXPECT_FALSE(captions.link());
}

TEST_F(CaptionControllerTest, ADownloadOfUnknownSizeStaysAtZeroThenPrepares) {
  fake->installed.clear();
  launch(captions.start(linkTo("http://a")));
  // Without a known fraction there is no progress to show, so the phase moves on to preparing
  // while the download is still open.
  fake->progress(SpeechModel::tiny, std::nullopt);
  EXPECT_EQ(state().phase, CaptionPhase::preparing);
  fake->finishDownload(SpeechModel::tiny);
  ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::running; }));
}

TEST_F(CaptionControllerTest, ALinkChangeDuringTheDownloadJoinsIt) {
  fake->installed.clear();
  launch(captions.start(linkTo("http://a")));
  launch(captions.follow(linkTo("http://b")));
  settle();
  // The second start needs the same model, so it waits on the download already under way. When
  // that finishes, only the start for the newer link goes on, which is why there is one tap, on b.
  EXPECT_EQ(fake->downloadsStarted, 1);
  EXPECT_EQ(fake->cancels, 0);
  EXPECT_EQ(state().phase, CaptionPhase::downloading);
  fake->finishDownload(SpeechModel::tiny);
  ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::running; }));
  ASSERT_EQ(fake->taps.size(), 1u);
  EXPECT_EQ(fake->taps[0]->url, "http://b");
}

TEST_F(CaptionControllerTest, FollowRules) {
  // Off: only remembered.
  test::await(captions.follow(linkTo("http://a")));
  EXPECT_EQ(state().phase, CaptionPhase::off);
  EXPECT_TRUE(fake->taps.empty());
  ASSERT_TRUE(captions.link());
  EXPECT_EQ(captions.link()->channel->url().toString(), "http://a");

  // Running: the same address does nothing, another restarts.
  test::await(captions.start(*captions.link()));
  test::await(captions.follow(linkTo("http://a")));
  EXPECT_EQ(fake->workers.size(), 1u);
  test::await(captions.follow(linkTo("http://b")));
  // One tap and not two: the restart leaves none on the old address. The list of workers does keep
  // the old one, seen as stopped below.
  ASSERT_EQ(fake->taps.size(), 1u);
  EXPECT_EQ(fake->taps[0]->url, "http://b");
  EXPECT_TRUE(fake->workers[0]->stopped);

  // Error: only remembered; a model change then restarts on that link.
  fake->failTap = true;
  test::await(captions.follow(linkTo("http://c")));
  EXPECT_EQ(state().phase, CaptionPhase::error);
  fake->failTap = false;
  // A restart would create a worker, so an unchanged count shows that the link was only stored.
  const size_t workersBefore = fake->workers.size();
  test::await(captions.follow(linkTo("http://d")));
  EXPECT_EQ(fake->workers.size(), workersBefore);
  // Installed beforehand so that the restart caused by the model change needs no download.
  fake->installed[SpeechModel::base] = true;
  test::await(captions.setModel(SpeechModel::base));
  EXPECT_EQ(state().phase, CaptionPhase::running);
  EXPECT_EQ(fake->taps.at(0)->url, "http://d");
  EXPECT_EQ(fake->prefs[CaptionPreference::model], "base");
}

TEST_F(CaptionControllerTest, SetModelAndLanguageWhileOffOnlyStore) {
  test::await(captions.setModel(SpeechModel::base));
  test::await(captions.setLanguage("he"));
  EXPECT_EQ(fake->prefs[CaptionPreference::model], "base");
  EXPECT_EQ(captions.language(), "he");
  EXPECT_TRUE(fake->workers.empty());
  EXPECT_EQ(state().phase, CaptionPhase::off);
}

TEST_F(CaptionControllerTest, SwitchingModelDuringADownloadCancelsIt) {
  fake->installed.clear();
  launch(captions.start(linkTo("http://a")));
  launch(captions.setModel(SpeechModel::base));
  settle();
  // The tiny download is of no use to the new model, so it is cancelled and a second one begins
  // for base.
  EXPECT_EQ(fake->cancels, 1);
  EXPECT_EQ(fake->downloadsStarted, 2);
  EXPECT_TRUE(fake->downloads.contains(SpeechModel::base));
  fake->finishDownload(SpeechModel::base);
  ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::running; }));
}

TEST_F(CaptionControllerTest, ACaptionStaysSevenSecondsAfterTheLastOne) {
  test::await(captions.start(linkTo("http://a")));
  emit fake->workers[0]->caption("Hello.");
  EXPECT_EQ(state().text, "Hello.");
  fake->manualClock.advance(5s);
  emit fake->workers[0]->caption("World.");
  // Ten seconds after the first caption but five after the second, which is still shown: a new
  // caption starts the seven seconds again. Two more seconds complete them and clear the text,
  // while the phase stays running.
  fake->manualClock.advance(5s);
  EXPECT_EQ(state().text, "World.");
  fake->manualClock.advance(2s);
  EXPECT_EQ(state().text, std::nullopt);
  EXPECT_EQ(state().phase, CaptionPhase::running);

  // A caption of an overtaken start shows nothing.
  auto old = fake->workers[0];
  test::await(captions.start(linkTo("http://b")));
  emit old->caption("Late.");
  EXPECT_EQ(state().text, std::nullopt);
}

TEST_F(CaptionControllerTest, FailuresBecomeStageTextCutAt140) {
  const QString longText = "bad\n\tmodel   file " + QString(200, 'x');
  fake->workerFailure = longText;
  test::await(captions.start(linkTo("http://a")));
  ASSERT_EQ(state().phase, CaptionPhase::error);
  // Runs of white space become one space before the cut, and the stage name is not part of the
  // 140. The words take 15 characters, so 125 of the 200 x's are left.
  const QString expected = "engine: " + QString("bad model file " + QString(200, 'x')).left(140);
  EXPECT_EQ(state().error, expected);
  EXPECT_EQ(fake->logLines.filter("captions: start failed at engine: bad").size(), 1);

  // Cleared so that the next start gets past the worker and fails at the tap. By then a worker
  // exists, and it has to be stopped.
  fake->workerFailure.clear();
  fake->failTap = true;
  test::await(captions.start(linkTo("http://a")));
  EXPECT_EQ(state().error, "audio: no audio device");
  EXPECT_TRUE(fake->workers.back()->stopped);  // nothing keeps running

  fake->failTap = false;
  fake->installed.clear();
  launch(captions.start(linkTo("http://a")));
  fake->fail(SpeechModel::tiny, Error("model files missing after unpacking"));
  ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::error; }));
  EXPECT_EQ(state().error, "model: model files missing after unpacking");
}

TEST_F(CaptionControllerTest, AFailureTellsItsCauseThenTurnsCaptionsOff) {
  // The first step sets up the fake before the start; the second acts on a download the start is
  // waiting for. The engine and audio rows fail by themselves, so their second step is empty.
  struct Case {
    const char *what;
    std::function<void()> arrange;
    std::function<void()> fail;  // after the start, while it waits
    CaptionFailure cause;
  };
  const std::vector<Case> cases{
      {"no connection", [&] { fake->installed.clear(); },
       [&] {
         fake->fail(SpeechModel::tiny, HttpException(HttpErrorKind::network, "Could not resolve host"));
       },
       CaptionFailure::connection},
      {"download time-out", [&] { fake->installed.clear(); },
       [&] { fake->fail(SpeechModel::tiny, HttpException(HttpErrorKind::timeout, "idle for 300 s")); },
       CaptionFailure::connection},
      {"bad status", [&] { fake->installed.clear(); },
       [&] { fake->fail(SpeechModel::tiny, HttpException(HttpErrorKind::badStatus, "status 404", 404)); },
       CaptionFailure::download},
      {"engine", [&] { fake->workerFailure = "the library refused the voice-activity model vad"; }, [] {},
       CaptionFailure::engine},
      {"audio", [&] { fake->failTap = true; }, [] {}, CaptionFailure::engine},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one fake, so what an earlier row set is undone before the next is arranged.
    fake->installed[SpeechModel::tiny] = true;
    fake->workerFailure.clear();
    fake->failTap = false;
    fake->discarded.clear();
    c.arrange();
    launch(captions.start(linkTo("http://a")));
    settle();
    c.fail();
    ASSERT_TRUE(test::waitUntil([&] { return state().phase == CaptionPhase::error; }));
    EXPECT_EQ(state().failure, c.cause);
    // Only a worker that could not load its files has them removed.
    EXPECT_EQ(fake->discarded.size(), c.cause == CaptionFailure::engine && !fake->failTap ? 1u : 0u);
    // The error is still shown after six seconds and gone after seven, when captions go off
    // without a call to stop.
    fake->manualClock.advance(6s);
    EXPECT_EQ(state().phase, CaptionPhase::error);
    fake->manualClock.advance(1s);
    EXPECT_EQ(state().phase, CaptionPhase::off);
  }
  // The row with the engine failure names vad in its message, and that is the model whose removal
  // is logged.
  EXPECT_EQ(fake->logLines.filter("captions: removed vad").size(), 1);
}

TEST_F(CaptionControllerTest, BadPreferencesFallBack) {
  struct Case {
    const char *lang;
    const char *expectLang;
    const char *model;
    SpeechModel expectModel;
  };
  // Anything but an exact known value falls back to en and tiny, and letter case counts: RU and
  // Base are refused. The same controller answers for each row, so the preferences are read again
  // at each call.
  const Case cases[] = {{"he", "he", "base", SpeechModel::base},
                        {"fr", "en", "large", SpeechModel::tiny},
                        {"", "en", "", SpeechModel::tiny},
                        {"RU", "en", "Base", SpeechModel::tiny}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lang);
    fake->prefs[CaptionPreference::language] = c.lang;
    fake->prefs[CaptionPreference::model] = c.model;
    EXPECT_EQ(captions.language(), c.expectLang);
    EXPECT_EQ(captions.model(), c.expectModel);
  }
  fake->prefs.clear();
  EXPECT_EQ(captions.language(), "en");
}

TEST_F(CaptionControllerTest, SilenceFromTheTapIsReported) {
  test::await(captions.start(linkTo("http://a")));
  fake->manualClock.advance(14s);
  EXPECT_FALSE(state().noAudio);
  fake->manualClock.advance(2s);
  EXPECT_TRUE(state().noAudio);
  // These samples are all zero and still clear the flag: it tells that no blocks arrive, not that
  // the sound is quiet. At 14 seconds it was not yet set, at 16 it was.
  emit fake->taps[0]->samples(QVector<float>(10, 0.0f));
  EXPECT_FALSE(state().noAudio);
}

TEST_F(CaptionControllerTest, DeleteModelsStopsFirst) {
  test::await(captions.start(linkTo("http://a")));
  test::await(captions.deleteModels());
  // Removing the files of a running model ends the captions as well: the worker is stopped and the
  // phase is off, not error.
  EXPECT_EQ(state().phase, CaptionPhase::off);
  EXPECT_TRUE(fake->workers[0]->stopped);
  EXPECT_EQ(fake->deletes, 1);
  EXPECT_FALSE(fake->installedModel(SpeechModel::tiny));
}

}  // namespace
}  // namespace solvane
