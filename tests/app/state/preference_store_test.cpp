/*
 * Exercises the store against real files in a temporary folder: what load() accepts, how typed
 * reads answer and how writes reach the disk. A set value can be read at once, while the returned
 * future tells when its write has ended or failed. Tests that load the same path again therefore
 * wait for a future first.
 */
#include "app/state/preference_store.h"

#include "core/app_paths.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The QFile closes when the helper returns, so the bytes are on disk before a store loads them.
void writeText(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(PreferenceStore, MissingMalformedOrUnreadableFileReadsAsEmpty) {
  test::TempDir dir;
  writeText(dir.file(QStringLiteral("bad.json")), "{\"autoScan\": tru");
  writeText(dir.file(QStringLiteral("array.json")), "[1, 2]");
  // A folder under the file's name exists but cannot be opened for reading as a file.
  QDir(dir.path()).mkdir(QStringLiteral("folder.json"));
  // none.json is never created and stands for the missing file; array.json is valid JSON, but its
  // top level is not an object.
  for (const char *name : {"none.json", "bad.json", "array.json", "folder.json"}) {
    auto store = PreferenceStore::load(dir.file(QString::fromLatin1(name)));
    EXPECT_TRUE(store->keys().isEmpty()) << name;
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
  EXPECT_EQ(store->getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // Above 2147483647, the largest 32-bit value, so the number must be held in 64 bits.
  EXPECT_EQ(store->getInt(QStringLiteral("big")), 9000000000LL);
  // A key read with another type than it holds is absent.
  EXPECT_EQ(store->getInt(QStringLiteral("b")), std::nullopt);
  EXPECT_EQ(store->getBool(QStringLiteral("i")), std::nullopt);
  EXPECT_EQ(store->getString(QStringLiteral("l")), std::nullopt);
  EXPECT_EQ(store->getStringList(QStringLiteral("s")), std::nullopt);
  // A fraction, an object, a list with a non-text entry and a null fit none of the four readable
  // types, so load() leaves their keys out.
  for (const char *ignored : {"f", "o", "mixed", "n"}) {
    EXPECT_FALSE(store->contains(QString::fromLatin1(ignored))) << ignored;
  }
}

TEST(PreferenceStore, WritesPersistInOrderAndReadBack) {
  test::TempDir dir;
  // The folder "sub" does not exist yet, so the first write has to create it.
  const QString path = dir.file(QStringLiteral("sub/preferences.json"));
  {
    auto store = PreferenceStore::load(path);
    store->setBool(QStringLiteral("b"), false);
    store->setInt(QStringLiteral("i"), 16);
    // Two writes to one key: 32 must be what the file holds in the end, which fails if writes
    // overtake each other.
    store->setInt(QStringLiteral("i"), 32);
    store->setString(QStringLiteral("s"), QStringLiteral("ru"));
    store->setStringList(QStringLiteral("l"), {QStringLiteral("x")});
    store->setString(QStringLiteral("gone"), QStringLiteral("x"));
    // Writes finish in the order they were made, so waiting for the last one covers all those
    // before it.
    QFuture<void> last = store->remove(QStringLiteral("gone"));
    // Checked before the wait: the removal shows in memory without waiting for the disk.
    EXPECT_FALSE(store->contains(QStringLiteral("gone")));
    last.waitForFinished();
  }
  auto again = PreferenceStore::load(path);
  EXPECT_EQ(again->getBool(QStringLiteral("b")), false);
  EXPECT_EQ(again->getInt(QStringLiteral("i")), 32);
  EXPECT_EQ(again->getString(QStringLiteral("s")), QStringLiteral("ru"));
  EXPECT_EQ(again->getStringList(QStringLiteral("l")), QStringList{QStringLiteral("x")});
  EXPECT_FALSE(again->contains(QStringLiteral("gone")));
  EXPECT_EQ(QDir(dir.file(QStringLiteral("sub"))).entryList(QDir::Files),
            QStringList{QStringLiteral("preferences.json")})
      << "no temporary file is left behind";
}

TEST(PreferenceStore, FailedWriteFailsTheFutureAndKeepsTheValue) {
  test::TempDir dir;
  // A plain file stands where the path needs a folder, so the write fails whatever rights the user
  // has.
  writeText(dir.file(QStringLiteral("file")), "not a folder");
  auto store = PreferenceStore::load(dir.file(QStringLiteral("file/preferences.json")));
  QFuture<void> f = store->setInt(QStringLiteral("i"), 5);
  // waitForFinished() rethrows the exception stored in the future.
  EXPECT_THROW(f.waitForFinished(), PreferenceStoreError);
  EXPECT_EQ(store->getInt(QStringLiteral("i")), 5);
}

TEST(PreferenceStore, OpenUsesTheApplicationSupportFolder) {
  test::TempDir dir;
  paths::overrideAppSupportDir(dir.path());
  {
    auto store = PreferenceStore::open();
    EXPECT_EQ(store->filePath(), QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
    // The write must be over before open() reads the file a second time.
    store->setBool(QStringLiteral("tvMode"), true).waitForFinished();
  }
  EXPECT_EQ(PreferenceStore::open()->getBool(QStringLiteral("tvMode")), true);
  paths::overrideAppSupportDir({});
}

}  // namespace
}  // namespace solvane
