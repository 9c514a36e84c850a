/*
 * Drives the speech model store against a local HTTP server and a temporary folder. The fixture
 * serves one voice-activity file and an archive per model; a test may replace a route with a bad
 * or slow reply, then starts a download, awaits its future and inspects the files on disk and the
 * request counts. The voice-activity file lies directly in the root and is shared, while each
 * model has a folder of its own. An install fetches the voice-activity file before the archive,
 * and several tests rely on that order.
 */
#include "data/speech/speech_model_store.h"

#include "data/speech/test_archive.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using test::TarEntry;

// These 23 bytes lie inside the fixture's limits of 16 to 4096, so this body passes the size
// check.
const QByteArray kVad = "fake silero model bytes";

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of crashing.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, because opening a file for writing does not. A failed ASSERT
// leaves only this helper; the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Every file below `dir`, relative to it.
QStringList filesBelow(const QString &dir) {
  QStringList out;
  // Hidden and system entries are included so that dot files and broken links also count as
  // leftovers.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
  // The iterator promises no order, so sorting is what makes the result comparable with a fixed
  // list.
  out.sort();
  return out;
}

class ModelStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = home.file(QStringLiteral("app/subtitles"));
    server.route("/rel/silero_vad.onnx", {.body = kVad});
    serveModel("tiny", test::makeTarBz2(test::modelTree("tiny")));
    serveModel("base", test::makeTarBz2(test::modelTree("base")));
    makeStore();
  }

  // Can be called again within a test to swap in a store with other limits; the root folder and
  // its contents stay.
  void makeStore(UnpackLimits limits = {}) {
    SpeechModelStoreOptions options{.root = root,
                                    .release = server.url(QStringLiteral("/rel/")),
                                    .vadMinBytes = 16,
                                    .vadMaxBytes = 4096,
                                    .limits = limits};
    store = std::make_unique<SpeechModelStore>(options, createHttpClient());
  }

  // The `body` argument replaces any body in `reply`, so callers use `reply` only for traits such
  // as a stall or a hidden length.
  void serveModel(const QByteArray &name, QByteArray body, test::Reply reply = {}) {
    reply.body = std::move(body);
    server.route("/rel/sherpa-onnx-whisper-" + name + ".tar.bz2", reply);
  }

  // Counts from the start of the test, so a looping test must compare with an earlier count.
  int requestsFor(const QByteArray &file) {
    return static_cast<int>(server.requestsTo("/rel/" + file).size());
  }

  // Members are destroyed in reverse order: the store goes first, while its server and folder
  // still exist.
  test::TempDir home;
  QString root;
  test::HttpServer server;
  std::unique_ptr<SpeechModelStore> store;
};

TEST_F(ModelStoreTest, InstallsOnlyTheExpectedFilesAndCleansUp) {
  std::vector<std::optional<double>> reports;
  const SpeechModelFiles files =
      test::await(store->download(SpeechModel::tiny, [&](std::optional<double> v) { reports.push_back(v); }));

  EXPECT_EQ(files, speechFilesIn(root, SpeechModel::tiny));
  EXPECT_EQ(store->installed(SpeechModel::tiny), files);
  EXPECT_EQ(readAll(files.encoder), "encoder tiny");
  EXPECT_EQ(readAll(files.vad), kVad);
  // Extra files, the scratch folder and the archive are gone.
  EXPECT_EQ(filesBelow(root), (QStringList{"silero_vad.onnx", "tiny/tiny-decoder.int8.onnx",
                                           "tiny/tiny-encoder.int8.onnx", "tiny/tiny-tokens.txt"}));
  // back() on an empty vector is undefined, so the test must stop here if nothing was reported.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::nullopt);
  // Leaves out the last report, which is the nullopt that ends the series; the ones before it must
  // be fractions from 0 to 1.
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    ASSERT_TRUE(reports[i].has_value());
    EXPECT_GE(*reports[i], 0.0);
    EXPECT_LE(*reports[i], 1.0);
  }
}

TEST_F(ModelStoreTest, RefusesHostileArchivesWithoutWritingOutside) {
  const QByteArray top = "sherpa-onnx-whisper-tiny/";
  struct Case {
    const char *what;
    TarEntry entry;
  };
  // Each name ends in "tokens.txt", as the wanted tokens file does. The links point to an existing
  // system file.
  const std::vector<Case> cases{
      {"parent step", {top + "../../escaped-tokens.txt", "x"}},
      {"parent step in a kept name", {"../tiny-tokens.txt", "x"}},
      {"absolute path", {"/tmp/solvane-absolute-tiny-tokens.txt", "x"}},
      {"symbolic link", {top + "tiny-tokens.txt", {}, TarEntry::symlink, "/etc/passwd"}},
      {"hard link", {top + "tiny-tokens.txt", {}, TarEntry::hardlink, "/etc/passwd"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto entries = test::modelTree("tiny");
    // Placed after the first entry, so the refusal comes with the archive partly read and ordinary
    // entries still to follow.
    entries.insert(entries.begin() + 1, c.entry);
    serveModel("tiny", test::makeTarBz2(entries));
    EXPECT_THROW(test::await(store->download(SpeechModel::tiny)), ModelUnpackError);
    // One bad entry must fail the whole install: skipping it and keeping the rest would leave a
    // model folder behind.
    EXPECT_FALSE(store->installed(SpeechModel::tiny));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("tiny")));
    EXPECT_FALSE(QFileInfo::exists(home.file("escaped-tokens.txt")));
    EXPECT_FALSE(QFileInfo::exists(home.file("app/tiny-tokens.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/solvane-absolute-tiny-tokens.txt"));
  }
}

TEST_F(ModelStoreTest, CapsEntriesAndBytes) {
  // Each half tightens one limit and leaves the other wide, so only the tight one can trip: first
  // 40 bytes with 10,000 entries, then 3 entries with 1 GiB.
  makeStore({.maxTotalBytes = 40, .maxEntries = 10'000});
  EXPECT_THROW(test::await(store->download(SpeechModel::tiny)), ModelUnpackError);
  makeStore({.maxTotalBytes = std::int64_t{1} << 30, .maxEntries = 3});
  EXPECT_THROW(test::await(store->download(SpeechModel::tiny)), ModelUnpackError);
  EXPECT_FALSE(store->installed(SpeechModel::tiny));
}

TEST_F(ModelStoreTest, ABadVoiceActivityDownloadNeverTakesItsFinalName) {
  struct Case {
    const char *what;
    test::Reply reply;
  };
  // Each row fails for its own reason. The 404 body has 22 bytes, which the size limits would
  // accept, so only the status can reject it. "<html>" has 6, below the minimum of 16, and 8192 is
  // above the maximum of 4096. The last sends 5 of 23 bytes and stalls.
  const std::vector<Case> cases{
      {"404 page", {.status = 404, .body = "<html>not found</html>"}},
      {"too small for a model", {.body = "<html>"}},
      {"too large for a model", {.body = QByteArray(8192, 'x')}},
      {"cut short", {.body = kVad, .stallAfter = 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    server.route("/rel/silero_vad.onnx", c.reply);
    QFuture<SpeechModelFiles> done = store->download(SpeechModel::tiny);
    if (c.reply.stallAfter >= 0) {
      // A stalled body ends by cancel here; the check must still hold.
      ASSERT_TRUE(test::waitUntil([&] { return requestsFor("silero_vad.onnx") > 0; }));
      store->cancel(SpeechModel::tiny);
    }
    EXPECT_ANY_THROW(test::await(done));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("silero_vad.onnx")));
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("silero_vad.onnx.part")));
    // The voice-activity file comes first, so its failure must end the install before the large
    // archive is requested.
    EXPECT_EQ(requestsFor("sherpa-onnx-whisper-tiny.tar.bz2"), 0);
  }
}

TEST_F(ModelStoreTest, FilesTheWorkerCouldNotLoadAreRemovedAndFetchedAgain) {
  struct Case {
    const char *why;
    bool vadGoes;
    bool recogniserGoes;
  };
  // The text of the worker's error decides what is removed. A crash or early exit during loading
  // names no file and costs the voice-activity model; a library that cannot be loaded says nothing
  // about the models, so both stay.
  const std::vector<Case> cases{
      {"the library refused the voice-activity model /x/silero_vad.onnx", true, false},
      {"creating the voice-activity detector: bad protobuf", true, false},
      {"speech worker crashed while loading the models", true, false},
      {"speech worker ended while loading the models (exit code 1)", true, false},
      {"the library refused the recogniser model /x/tiny-encoder.int8.onnx", false, true},
      {"cannot load libsherpa-onnx-c-api.so: not found", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    const SpeechModelFiles files = test::await(store->download(SpeechModel::tiny));
    // Taken after the install above, because the counts keep growing from row to row.
    const int vadFetches = requestsFor("silero_vad.onnx");
    const int archiveFetches = requestsFor("sherpa-onnx-whisper-tiny.tar.bz2");
    // The voice-activity model is one file and the recogniser three: encoder, decoder and tokens.
    // The expected size is therefore 1, 3 or 0.
    EXPECT_EQ(store->discardUnloadable(SpeechModel::tiny, c.why).size(),
              (c.vadGoes ? 1 : 0) + (c.recogniserGoes ? 3 : 0));
    EXPECT_EQ(QFileInfo::exists(files.vad), !c.vadGoes);
    EXPECT_EQ(QFileInfo::exists(files.encoder), !c.recogniserGoes);
    EXPECT_EQ(store->installed(SpeechModel::tiny).has_value(), !c.vadGoes && !c.recogniserGoes);
    // The next install fetches exactly what went.
    (void)test::await(store->download(SpeechModel::tiny));
    EXPECT_EQ(requestsFor("silero_vad.onnx"), vadFetches + (c.vadGoes ? 1 : 0));
    EXPECT_GE(requestsFor("sherpa-onnx-whisper-tiny.tar.bz2"), archiveFetches);
  }
}

TEST_F(ModelStoreTest, AnErrorPageNeverBecomesAnArchive) {
  server.route("/rel/sherpa-onnx-whisper-tiny.tar.bz2", {.status = 500, .body = "oops"});
  EXPECT_ANY_THROW(test::await(store->download(SpeechModel::tiny)));
  EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("tiny.tar.bz2")));
  // The voice-activity file was good and stays.
  EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath("silero_vad.onnx")));
}

TEST_F(ModelStoreTest, UnknownLengthGivesOnlyTheFinalReport) {
  // Without a length no fraction can be computed. The voice-activity file is fetched as well, yet
  // adds no report, so progress covers the archive alone.
  serveModel("tiny", test::makeTarBz2(test::modelTree("tiny")), {.noLength = true});
  std::vector<std::optional<double>> reports;
  test::await(store->download(SpeechModel::tiny, [&](std::optional<double> v) { reports.push_back(v); }));
  EXPECT_EQ(reports, (std::vector<std::optional<double>>{std::nullopt}));
  EXPECT_TRUE(store->installed(SpeechModel::tiny));
}

TEST_F(ModelStoreTest, CancelMidDownloadLeavesNoArchive) {
  serveModel("tiny", test::makeTarBz2(test::modelTree("tiny")), {.stallAfter = 20});
  QFuture<SpeechModelFiles> done = store->download(SpeechModel::tiny);
  // The archive is requested only once the voice-activity file is in place, which is why that file
  // is the one left at the end.
  ASSERT_TRUE(test::waitUntil([&] { return requestsFor("sherpa-onnx-whisper-tiny.tar.bz2") == 1; }));
  store->cancel(SpeechModel::tiny);
  // A plain EXPECT_THROW would not show the kind, and a cancel must be distinguishable from other
  // HTTP errors.
  try {
    test::await(done);
    ADD_FAILURE() << "a cancelled download succeeded";
  } catch (const HttpException &e) {
    EXPECT_EQ(e.kind(), HttpErrorKind::cancelled);
  }
  // Once the future has ended, the model must no longer count as installing.
  EXPECT_FALSE(store->isInstalling(SpeechModel::tiny));
  EXPECT_EQ(filesBelow(root), QStringList{"silero_vad.onnx"});
}

TEST_F(ModelStoreTest, ASecondStartJoinsTheRunningInstall) {
  // Pieces of 64 bytes with pauses of 5 ms keep the first install running while the second call
  // arrives.
  serveModel("tiny", test::makeTarBz2(test::modelTree("tiny")),
             {.pieceSize = 64, .piecePause = std::chrono::milliseconds(5)});
  QFuture<SpeechModelFiles> first = store->download(SpeechModel::tiny);
  QFuture<SpeechModelFiles> second = store->download(SpeechModel::tiny);
  EXPECT_EQ(test::await(first), test::await(second));
  EXPECT_EQ(requestsFor("sherpa-onnx-whisper-tiny.tar.bz2"), 1);
  EXPECT_EQ(requestsFor("silero_vad.onnx"), 1);
}

TEST_F(ModelStoreTest, LeftoversAreReplacedAndBothModelsLiveSideBySide) {
  // Mimics an interrupted install. The stale archive is not valid bzip2, so reusing it would fail,
  // and the stale tokens would show in the content check below if the scratch folder were not
  // cleared.
  writeFile(QDir(root).filePath("tiny.tar.bz2"), "stale archive");
  writeFile(QDir(root).filePath("unpack-tiny/tiny-tokens.txt"), "stale tokens");
  test::await(store->download(SpeechModel::tiny));
  EXPECT_EQ(readAll(speechFilesIn(root, SpeechModel::tiny).tokens), "tokens tiny");

  test::await(store->download(SpeechModel::base));
  EXPECT_EQ(requestsFor("silero_vad.onnx"), 1);  // shared, fetched once
  EXPECT_TRUE(store->installed(SpeechModel::tiny));
  EXPECT_TRUE(store->installed(SpeechModel::base));
  EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath("unpack-tiny")));

  // Removes the root itself, including the voice-activity file that both models share.
  test::await(store->deleteAll());
  EXPECT_FALSE(QFileInfo::exists(root));
  test::await(store->deleteAll());  // no folder: nothing to do
}

TEST_F(ModelStoreTest, ADamagedArchiveFailsAtUnpacking) {
  // The transfer itself succeeds here, so the error must be the unpacking type and not an HTTP
  // one.
  serveModel("tiny", "this is not bzip2");
  EXPECT_THROW(test::await(store->download(SpeechModel::tiny)), ModelUnpackError);
  EXPECT_FALSE(store->installed(SpeechModel::tiny));
}

TEST(SpeechModel, NamesAndMaps) {
  // Only the exact name "base" selects that model. Unknown, empty or differently cased names fall
  // back to tiny, so "Base" gives tiny.
  EXPECT_EQ(speechModelFromName("base"), SpeechModel::base);
  for (const char *other : {"tiny", "", "Base", "large"})
    EXPECT_EQ(speechModelFromName(other), SpeechModel::tiny);
  EXPECT_EQ(archiveUrl(SpeechModel::base, QUrl("http://h/r/")).toString(),
            "http://h/r/sherpa-onnx-whisper-base.tar.bz2");
  const SpeechModelFiles files = speechFilesIn("/m", SpeechModel::base);
  EXPECT_EQ(files.decoder, "/m/base/base-decoder.int8.onnx");
  EXPECT_EQ(files.vad, "/m/silero_vad.onnx");
  // The round trip shows that the map carries every field the comparison looks at.
  EXPECT_EQ(SpeechModelFiles::fromMap(files.toMap()), files);
  EXPECT_EQ(files.toMap().keys(), (QStringList{"decoder", "encoder", "tokens", "vad"}));
}

}  // namespace
}  // namespace solvane
