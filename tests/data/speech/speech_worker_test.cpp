/*
 * Drives the speech worker from start to stop, first over a fake library that logs its calls, then
 * over the real sherpa-onnx library where it is installed. The fake tests hide a segment number in
 * the samples, feed them in and expect that number back as a caption. Captions and the end of a
 * worker arrive later as signals, so each test connects first and then waits before it looks at
 * results or at the log. The real tests use synthesised sentences cut into blocks of 4800 samples.
 */
#include "data/speech/speech_worker.h"
#include "data/speech/worker/speech_engine.h"

#include "data/speech/speech_clip.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace solvane {
namespace {

using namespace std::chrono_literals;

// Exactly representable as a float and never present in silence(), so a marked window stands apart
// from padding.
constexpr float kMarker = 0.75f;

// One detector window that the fake library ends a segment with.
QVector<float> segmentWindow(int id) {
  // 512 is the window size the detector is created with. The id travels as a fraction in the
  // second sample: 7 is stored as 0.007 and returns in the caption "segment 7.". Ids up to 999
  // stay below 1.0.
  QVector<float> w(512, 0.0f);
  w[0] = kMarker;
  w[1] = static_cast<float>(id) / 1000.0f;
  return w;
}

QVector<float> silence(int n) { return QVector<float>(n, 0.0f); }

class FakeWorkerTest : public ::testing::Test {
 protected:
  // Must be set before a worker starts, since the fake library finds its log file through the
  // environment.
  void SetUp() override { qputenv("FAKE_SHERPA_LOG", dir.file("calls.log").toUtf8()); }
  void TearDown() override {
    // The log lies in this test's own folder, so the path must not reach the next test.
    qunsetenv("FAKE_SHERPA_LOG");
    // Every worker ends and is freed, started or not.
    EXPECT_TRUE(test::waitUntil([] { return SpeechWorker::liveCount() == 0; }));
  }

  // The detector comes first in the arguments but last in the struct. Names matter more than
  // contents here: the refusal test picks the fake's failure by name, such as "fail-create.onnx".
  SpeechModelFiles files(const QString &vad = "vad.onnx", const QString &encoder = "enc.onnx") {
    return {dir.file(encoder), dir.file("dec.onnx"), dir.file("tokens.txt"), dir.file(vad)};
  }

  // A failed start surfaces as an Error thrown out of the await, so tests that use this helper
  // expect success.
  std::shared_ptr<SpeechWorker> start(SpeechModelFiles f) {
    SpeechWorkerOptions options;
    options.libraryFolder = FAKE_SHERPA_DIR;
    return test::await(SpeechWorker::start(f, options));
  }

  // Reads the file afresh on each call and gives an empty list while it cannot be opened, which
  // lets tests poll it inside waitUntil.
  QStringList log() {
    QFile f(dir.file("calls.log"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }

  test::TempDir dir;
};

// The feeds add up to 300 + 300 + 500 + 436 + 512 = 2048 samples, exactly four windows. If the
// carry lost or repeated a sample, the marker would no longer be the first sample of a window and
// no caption would come.
TEST_F(FakeWorkerTest, HandsTheDetectorWholeWindowsAndCarriesTheRest) {
  auto worker = start(files());
  QStringList captions;
  QObject::connect(worker.get(), &SpeechWorkerHandle::caption, [&](const QString &c) { captions << c; });

  worker->feed(silence(300));      // carry 300
  worker->feed(silence(300));      // one window, carry 88
  worker->feed(silence(500));      // one window, carry 76
  worker->feed(silence(436));      // exactly one window
  worker->feed(segmentWindow(7));  // lands on a window start only if nothing was lost
  ASSERT_TRUE(test::waitUntil([&] { return !captions.isEmpty(); }));
  EXPECT_EQ(captions, QStringList{"segment 7."});
  EXPECT_EQ(log().filter("vad-accept").size(), 4);
  // The anchored pattern also checks the size of each call; the count alone would accept four
  // calls of another length.
  EXPECT_TRUE(log().filter("vad-accept").filter(QRegularExpression("^vad-accept 512$")).size() == 4);
  // Comparing the whole filtered list also proves that the recogniser was created just once.
  EXPECT_EQ(
      log().filter("recognizer-create"),
      QStringList{"recognizer-create task=translate language= threads=2 method=greedy_search type=whisper"});
  EXPECT_EQ(log().filter("vad-create"), QStringList{"vad-create window=512"});
}

// Covers both sides of the limit. The first feed completes four segments, so 1 and 2 are dropped;
// the second completes exactly three, and all of them are decoded.
TEST_F(FakeWorkerTest, DecodesOnlyTheLastTwoOfMoreThanThreeSegments) {
  auto worker = start(files());
  QStringList captions;
  QObject::connect(worker.get(), &SpeechWorkerHandle::caption, [&](const QString &c) { captions << c; });

  QVector<float> four;
  for (int id : {1, 2, 3, 4}) four += segmentWindow(id);
  worker->feed(four);
  QVector<float> three;
  for (int id : {5, 6, 7}) three += segmentWindow(id);
  worker->feed(three);
  ASSERT_TRUE(test::waitUntil([&] { return captions.size() >= 5; }));
  EXPECT_EQ(captions, (QStringList{"segment 3.", "segment 4.", "segment 5.", "segment 6.", "segment 7."}));
  // 2 + 3 decodes: the dropped segments were never decoded at all, not merely left without a
  // caption.
  EXPECT_EQ(log().filter("decode-begin").size(), 5);
}

TEST_F(FakeWorkerTest, RefusedSetUpFailsTheStartWithTheLibrarysText) {
  struct Case {
    const char *what;
    SpeechModelFiles files;
    const char *expected;
  };
  // The first two cases spoil one model each, to show that the message names the right one. The
  // abort case also needs the library to run outside this process, because an abort here would end
  // the test program.
  const Case cases[] = {
      {"refused detector", files("fail-create.onnx"), "refused the voice-activity model"},
      {"refused recogniser", files("vad.onnx", "fail-create.onnx"), "refused the recogniser model"},
      {"exception through the C interface", files("throw-create.onnx"), "fake model is not ONNX"},
      {"abort inside the library", files("abort-create.onnx"), "crashed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SpeechWorkerOptions options;
    options.libraryFolder = FAKE_SHERPA_DIR;
    try {
      test::await(SpeechWorker::start(c.files, options));
      ADD_FAILURE() << "started";
    } catch (const Error &e) {
      EXPECT_TRUE(e.message().contains(c.expected)) << e.message().toStdString();
    }
  }
}

TEST_F(FakeWorkerTest, AMissingLibraryFailsTheStart) {
  SpeechWorkerOptions options;
  // The temporary folder exists but holds no library, and the message has to name the file that
  // was looked for.
  options.libraryFolder = dir.path();
  try {
    test::await(SpeechWorker::start(files(), options));
    ADD_FAILURE() << "started";
  } catch (const Error &e) {
    EXPECT_TRUE(e.message().contains("libsherpa-onnx-c-api.so")) << e.message().toStdString();
  }
}

TEST_F(FakeWorkerTest, StopEndsTheProcessDuringASlowDecode) {
  auto worker = start(files());
  QSignalSpy ended(worker.get(), &SpeechWorker::finished);
  worker->feed(segmentWindow(999));  // decodes for 30 s
  // Stopping before the decode has begun would prove nothing, so the log must show it first.
  ASSERT_TRUE(test::waitUntil([&] { return !log().filter("decode-begin 999").isEmpty(); }));
  worker->stop();
  // 2.5 s is far below the 30 s decode, so this passes only if the decode is cut short.
  EXPECT_TRUE(test::waitUntil([&] { return !ended.isEmpty(); }, 2500ms));
  EXPECT_FALSE(worker->isRunning());
}

TEST_F(FakeWorkerTest, StopReleasesTheLibraryObjects) {
  auto worker = start(files());
  QSignalSpy ended(worker.get(), &SpeechWorker::finished);
  worker->stop();
  ASSERT_TRUE(test::waitUntil([&] { return !ended.isEmpty(); }));
  // The log is complete only once the worker has finished. The comparison fixes the order too:
  // detector first, then recogniser.
  EXPECT_EQ(log().filter("destroy"), (QStringList{"vad-destroy", "recognizer-destroy"}));
}

// Calls the detector directly, without a worker. The 1.2 s of silence around each sentence keeps
// the three apart, and the silence at the end lets the last segment close, as nothing here flushes
// the detector.
TEST(RealSherpa, SileroFindsEachOfThreeUtterances) {
  SOLVANE_REQUIRE(test::haveRealSherpa(), "sherpa-onnx npm packages not installed (scripts/install-deps)");
  SOLVANE_REQUIRE(test::haveSpeechTools(), "espeak-ng and sox not installed (scripts/install-deps)");
  test::TempDir dir;
  const QString raw = test::makeSpeechClip(
      dir.path(),
      {"The weather is sunny today.", "Trains leave every ten minutes.", "Please close the door."});
  ASSERT_FALSE(raw.isEmpty());
  const QVector<float> samples = test::readPcm16(raw);

  auto lib = std::make_shared<const speech::SherpaLibrary>(test::realSherpaDir());
  speech::VoiceActivity vad(lib, test::realSileroModel());
  std::size_t segments = 0;
  // Blocks the size the tap sends (300 ms), which never align with windows.
  for (qsizetype at = 0; at < samples.size(); at += 4800) {
    // The last block may be shorter, and the span must not run past the samples. A full block is
    // nine windows of 512 with 192 samples left over.
    const auto n = std::min<qsizetype>(4800, samples.size() - at);
    segments +=
        vad.accept(std::span<const float>(samples.constData() + at, static_cast<std::size_t>(n))).size();
  }
  EXPECT_EQ(segments, 3u);
}

TEST(RealSherpa, AGarbageVoiceActivityFileFailsTheStartAndTheProgramGoesOn) {
  SOLVANE_REQUIRE(test::haveRealSherpa(), "sherpa-onnx npm packages not installed (scripts/install-deps)");
  test::TempDir dir;
  QFile garbage(dir.file("silero_vad.onnx"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("<html>404 Not Found</html>");
  garbage.close();
  SpeechWorkerOptions options;
  options.libraryFolder = test::realSherpaDir();
  // The test writes only the detector file, so the expected message shows that its refusal is the
  // one reported.
  const SpeechModelFiles files{dir.file("e.onnx"), dir.file("d.onnx"), dir.file("t.txt"), garbage.fileName()};
  try {
    test::await(SpeechWorker::start(files, options));
    ADD_FAILURE() << "started";
  } catch (const Error &e) {
    EXPECT_TRUE(e.message().contains("voice-activity")) << e.message().toStdString();
  }
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// No Whisper model in the library's format is reachable from the build
// machines; this runs only where SOLVANE_WHISPER_DIR names a folder holding
// tiny-encoder.int8.onnx, tiny-decoder.int8.onnx and tiny-tokens.txt.
TEST(RealSherpa, WhisperCaptionsSpeechWhenAModelIsGiven) {
  const QString folder = qEnvironmentVariable("SOLVANE_WHISPER_DIR");
  // Skips even in CI, unlike SOLVANE_REQUIRE, which fails there.
  if (folder.isEmpty()) GTEST_SKIP() << "SOLVANE_WHISPER_DIR not set: no Whisper model on this machine";
  SOLVANE_REQUIRE(test::haveRealSherpa(), "sherpa-onnx npm packages not installed (scripts/install-deps)");
  SOLVANE_REQUIRE(test::haveSpeechTools(), "espeak-ng and sox not installed (scripts/install-deps)");
  test::TempDir dir;
  const QString raw = test::makeSpeechClip(dir.path(), {"Please close the door."});
  ASSERT_FALSE(raw.isEmpty());
  const QDir models(folder);
  const SpeechModelFiles files{models.filePath("tiny-encoder.int8.onnx"),
                               models.filePath("tiny-decoder.int8.onnx"), models.filePath("tiny-tokens.txt"),
                               test::realSileroModel()};
  SpeechWorkerOptions options;
  options.libraryFolder = test::realSherpaDir();
  auto worker = test::await(SpeechWorker::start(files, options), std::chrono::seconds(60));
  ASSERT_TRUE(worker);
  QStringList captions;
  QObject::connect(worker.get(), &SpeechWorkerHandle::caption, [&](const QString &c) { captions << c; });
  const QVector<float> samples = test::readPcm16(raw);
  // mid() stops at the end of the vector, so the short last block needs no special care.
  for (qsizetype at = 0; at < samples.size(); at += 4800) worker->feed(samples.mid(at, 4800));
  ASSERT_TRUE(test::waitUntil([&] { return !captions.isEmpty(); }, std::chrono::seconds(60)));
  // Looks for one word in any case, since a real model's exact wording and punctuation can vary.
  EXPECT_TRUE(captions.join(' ').contains("door", Qt::CaseInsensitive)) << captions.join(' ').toStdString();
  worker->stop();
}

}  // namespace
}  // namespace solvane
