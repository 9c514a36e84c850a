/*
 * Checks how a preference store loads, repairs and rewrites its JSON file, using real files in
 * temporary folders. A store is loaded from prepared bytes, changed through setters whose values
 * can be read at once, and then judged by a second load or by the raw file after waiting on a
 * future. Bad files follow a longer path, through the set-aside copy, the log and a notice that
 * can be taken once. Tests that redirect the application support folder must undo it, because the
 * redirection outlives the store.
 */
#include "domain/settings/preference_store.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace solvane {
namespace {

// Opening with WriteOnly truncates an older file but makes no missing parent folder. The data is
// flushed when f goes out of scope.
void writeText(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(PreferenceStore, MissingMalformedOrUnreadableFileReadsAsEmpty) {
  test::TempDir dir;
  writeText(dir.file(QStringLiteral("bad.json")), "{\"autoScan\": tru");
  writeText(dir.file(QStringLiteral("array.json")), "[1, 2]");
  QDir(dir.path()).mkdir(QStringLiteral("folder.json"));
  // The names stand for a file that is absent, JSON cut off inside a value, valid JSON with an
  // array at the top, and a folder in the file's place.
  for (const char *name : {"none.json", "bad.json", "array.json", "folder.json"}) {
    auto store = PreferenceStore::load(dir.file(QString::fromLatin1(name)));
    EXPECT_TRUE(store->keys().isEmpty()) << name;
  }
}

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray readText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The log goes to the temporary folder, so each case can read what it wrote.
class PreferenceStoreRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the test body loads a store, so that a log line about a bad file lands in dir.
    paths::overrideAppSupportDir(dir.path());
    AppLog::resetForTesting();
  }
  void TearDown() override {
    paths::overrideAppSupportDir({});
    AppLog::resetForTesting();
  }
  [[nodiscard]] QString path() const { return dir.file(QStringLiteral("preferences.json")); }
  test::TempDir dir;
};

TEST_F(PreferenceStoreRecovery, UnusableFileIsSetAsideLoggedAndReportedOnce) {
  struct Case {
    const char *what;
    QByteArray bytes;
    bool folder = false;  // a folder in its place cannot be read as a file
  } cases[] = {
      {"garbage", QByteArray("\x00\xff{{ not json", 13)},
      {"cut short", R"({"locale": "he", "parentalPinHash": "ab)"},
      {"empty", ""},
      {"wrong type: array", "[1, 2]"},
      {"wrong type: text", R"("he")"},
      {"wrong type: null", "null"},
      {"unreadable", {}, true},
  };
  for (const Case &c : cases) {
    // Without this sweep the second case would find the first one's .bad file and be set aside as
    // .bad.1, which the fixed name below does not match.
    for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      // Both arms are cast to void because the results are dropped and the two sides of the
      // conditional need a common type.
      QFileInfo(dir.file(name)).isDir() ? (void)QDir(dir.file(name)).removeRecursively()
                                        : (void)QFile::remove(dir.file(name));
    }
    AppLog::resetForTesting();
    if (c.folder) {
      ASSERT_TRUE(QDir().mkpath(path()));
    } else {
      writeText(path(), c.bytes);
    }

    auto store = PreferenceStore::load(path());
    EXPECT_TRUE(store->keys().isEmpty()) << c.what;
    // An empty key list alone would not tell a reset from a file that was never there, so the flag
    // is checked too.
    EXPECT_TRUE(store->wasReset()) << c.what;
    EXPECT_TRUE(store->takeResetNotice()) << c.what;
    EXPECT_FALSE(store->takeResetNotice()) << c.what << ": told once";

    const QString aside = path() + QStringLiteral(".bad");
    EXPECT_FALSE(QFileInfo::exists(path())) << c.what;
    if (c.folder) {
      // A folder is set aside by the same rename, so it must still be a folder under the new name.
      EXPECT_TRUE(QFileInfo(aside).isDir()) << c.what;
    } else {
      EXPECT_EQ(readText(aside), c.bytes) << c.what;
    }
    const QString log = QString::fromUtf8(readText(dir.file(QStringLiteral("tovin.log"))));
    // The log has to name the path of the copy, as that is how the old contents can be found
    // again.
    EXPECT_TRUE(log.contains(QDir::toNativeSeparators(aside))) << c.what << ": " << log.toStdString();

    // The fresh store writes a good file that the next start reads as it is.
    test::awaitBlocking(store->setBool(QStringLiteral("tvMode"), true));
    auto next = PreferenceStore::load(path());
    EXPECT_FALSE(next->wasReset()) << c.what;
    EXPECT_FALSE(next->takeResetNotice()) << c.what;
    EXPECT_EQ(next->getBool(QStringLiteral("tvMode")), true) << c.what;
  }
}

TEST_F(PreferenceStoreRecovery, EarlierCopiesAreNeverOverwritten) {
  const QByteArray versions[] = {"first {", "second {", "third {"};
  for (const QByteArray &bytes : versions) {
    // The path is free in each round because the load before has moved the file away. Different
    // texts reveal a copy that was replaced or numbered out of order.
    writeText(path(), bytes);
    EXPECT_TRUE(PreferenceStore::load(path())->wasReset());
  }
  EXPECT_EQ(readText(path() + QStringLiteral(".bad")), versions[0]);
  EXPECT_EQ(readText(path() + QStringLiteral(".bad.1")), versions[1]);
  EXPECT_EQ(readText(path() + QStringLiteral(".bad.2")), versions[2]);
}

TEST_F(PreferenceStoreRecovery, MissingFileIsNoReset) {
  auto store = PreferenceStore::load(path());
  EXPECT_FALSE(store->wasReset());
  EXPECT_FALSE(store->takeResetNotice());
  // Checks that the log file itself is absent, so a normal first start writes no message.
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("tovin.log"))));
}

TEST(PreferenceStore, ValuesItDoesNotModelSurviveARewrite) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("p.json"));
  writeText(path, R"({"bufferSeconds": 720.0, "n": null, "o": {"x": [1, 2.5], "y": "z"},
    "mixed": ["a", 1], "locale": "he", "f": 1.5, "replaced": {"old": true}})");
  {
    auto store = PreferenceStore::load(path);
    store->setString(QStringLiteral("locale"), QStringLiteral("ru"));
    // The futures of this call and the one before are dropped. Waiting on the last one covers
    // them, since writes keep the order of the calls.
    store->remove(QStringLiteral("f"));
    // The key held an object, which the store cannot return by type; setting it replaces the
    // object and does not merge with it.
    test::awaitBlocking(store->setInt(QStringLiteral("replaced"), 3));
    EXPECT_FALSE(store->wasReset());
  }
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(readText(path).toStdString());
  struct Case {
    const char *key;
    const char *json;  // the value as the file must hold it; null pointer: absent
  } cases[] = {
      {"bufferSeconds", "720.0"}, {"n", "null"},         {"o", R"({"x":[1,2.5],"y":"z"})"},
      {"mixed", R"(["a",1])"},    {"locale", R"("ru")"}, {"f", nullptr},
      {"replaced", "3"},
  };
  for (const Case &c : cases) {
    if (!c.json) {
      EXPECT_FALSE(doc.contains(c.key)) << c.key;
      continue;
    }
    // Stops the test on a missing key, because at would throw on it.
    ASSERT_TRUE(doc.contains(c.key)) << c.key;
    EXPECT_EQ(doc.at(c.key).dump(), c.json) << c.key;
  }
}

TEST(PreferenceStore, TypedReadsAndOtherTypesAbsent) {
  test::TempDir dir;
  writeText(dir.file(QStringLiteral("p.json")), R"({
    "b": true, "i": 48, "s": "he", "l": ["a", "b"],
    "f": 1.5, "o": {"x": 1}, "mixed": ["a", 1], "n": null, "big": 9000000000
  })");
  auto store = PreferenceStore::load(dir.file(QStringLiteral("p.json")));
  EXPECT_EQ(store->getBool(QStringLiteral("b")), true);
  EXPECT_EQ(store->getInt(QStringLiteral("i")), 48);
  EXPECT_EQ(store->getString(QStringLiteral("s")), QStringLiteral("he"));
  EXPECT_EQ(store->getStringList(QStringLiteral("l")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(store->getInt(QStringLiteral("big")), 9000000000LL);
  // A key read with another type than it holds is absent.
  EXPECT_EQ(store->getInt(QStringLiteral("b")), std::nullopt);
  EXPECT_EQ(store->getBool(QStringLiteral("i")), std::nullopt);
  EXPECT_EQ(store->getString(QStringLiteral("l")), std::nullopt);
  EXPECT_EQ(store->getStringList(QStringLiteral("s")), std::nullopt);
  // These keys are in the file but count as absent. A list with one element that is not text is
  // left out whole, not cut down to its strings.
  for (const char *ignored : {"f", "o", "mixed", "n"}) {
    EXPECT_FALSE(store->contains(QString::fromLatin1(ignored))) << ignored;
  }
}

TEST(PreferenceStore, WritesPersistInOrderAndReadBack) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("sub/preferences.json"));
  {
    auto store = PreferenceStore::load(path);
    store->setBool(QStringLiteral("b"), false);
    store->setInt(QStringLiteral("i"), 16);
    // Two writes to one key in a row: 32 must win over 16 in the file as well as in memory.
    store->setInt(QStringLiteral("i"), 32);
    store->setString(QStringLiteral("s"), QStringLiteral("ru"));
    store->setStringList(QStringLiteral("l"), {QStringLiteral("x")});
    store->setString(QStringLiteral("gone"), QStringLiteral("x"));
    QFuture<void> last = store->remove(QStringLiteral("gone"));
    // Checked before the wait, so it shows that memory changes without waiting for the disk.
    EXPECT_FALSE(store->contains(QStringLiteral("gone")));
    test::awaitBlocking(last);
  }
  auto again = PreferenceStore::load(path);
  EXPECT_EQ(again->getBool(QStringLiteral("b")), false);
  EXPECT_EQ(again->getInt(QStringLiteral("i")), 32);
  EXPECT_EQ(again->getString(QStringLiteral("s")), QStringLiteral("ru"));
  EXPECT_EQ(again->getStringList(QStringLiteral("l")), QStringList{QStringLiteral("x")});
  EXPECT_FALSE(again->contains(QStringLiteral("gone")));
  // The listing must hold the one file exactly, which also proves that the missing folder was
  // created.
  EXPECT_EQ(QDir(dir.file(QStringLiteral("sub"))).entryList(QDir::Files),
            QStringList{QStringLiteral("preferences.json")})
      << "no temporary file is left behind";
}

TEST(PreferenceStore, FailedWriteFailsTheFutureAndKeepsTheValue) {
  test::TempDir dir;
  // With a plain file as the parent, no folder can be made there and the write must fail whoever
  // runs the test.
  writeText(dir.file(QStringLiteral("file")), "not a folder");
  auto store = PreferenceStore::load(dir.file(QStringLiteral("file/preferences.json")));
  QFuture<void> f = store->setInt(QStringLiteral("i"), 5);
  EXPECT_THROW(test::awaitBlocking(f), PreferenceStoreError);
  // A failed write does not roll back memory: 5 stays readable in this store although no file
  // holds it.
  EXPECT_EQ(store->getInt(QStringLiteral("i")), 5);
}

TEST(PreferenceStore, OpenUsesTheApplicationSupportFolder) {
  test::TempDir dir;
  paths::overrideAppSupportDir(dir.path());
  {
    // The override must already be in place here, since open takes no path. The inner block lets
    // go of this store before the second one is opened.
    auto store = PreferenceStore::open();
    EXPECT_EQ(store->filePath(), QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
    test::awaitBlocking(store->setBool(QStringLiteral("tvMode"), true));
  }
  EXPECT_EQ(PreferenceStore::open()->getBool(QStringLiteral("tvMode")), true);
  paths::overrideAppSupportDir({});
}

}  // namespace
}  // namespace solvane
