/*
 * Drives a preference store through real files in temporary folders and checks what ends up in
 * memory, on disk and in the log. The usual path is to put bytes in a file, load a store, change
 * it, wait on a returned future, then read the file back or load a second store from it. A new
 * value can be read at once, while the future tells how its write ended. Two guards shrink the
 * room for files, one by a process limit and one by a mounted file system, to make writes fail.
 */
#include "domain/roots/preference_store.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace solvane {
namespace {

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper, not the
// calling test. The file is flushed and closed when f is destroyed, so it is complete once the
// call returns.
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
  for (const char *name : {"none.json", "bad.json", "array.json", "folder.json"}) {
    auto store = PreferenceStore::load(dir.file(QString::fromLatin1(name)));
    EXPECT_TRUE(store->keys().isEmpty()) << name;
  }
}

QByteArray readText(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The log goes to the temporary folder, so each case can read what it wrote.
class PreferenceStoreRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::overrideAppSupportDir(dir.path());
    AppLog::resetForTesting();
  }
  // gtest runs this before it destroys the fixture, so the override is lifted while dir is still
  // alive.
  void TearDown() override {
    paths::overrideAppSupportDir({});
    AppLog::resetForTesting();
  }
  [[nodiscard]] QString path() const { return dir.file(QStringLiteral("preferences.json")); }
  test::TempDir dir;
};

TEST_F(PreferenceStoreRecovery, UnusableFileIsSetAsideLoggedAndReportedOnce) {
  // The garbage bytes start with a zero byte, so their length of 13 is given; taken as a plain C
  // string they would make an empty array.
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
    // Leftovers of the case before must go: with a .bad entry still there the next copy would be
    // named .bad.1, and an old log could satisfy the check on the log.
    for (const QString &name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      // The unreadable case leaves a folder behind, which QFile::remove would not delete.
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
    EXPECT_TRUE(store->wasReset()) << c.what;
    // Taking the notice uses it up, so the first call gives true and the second false.
    EXPECT_TRUE(store->takeResetNotice()) << c.what;
    EXPECT_FALSE(store->takeResetNotice()) << c.what << ": told once";

    const QString aside = path() + QStringLiteral(".bad");
    // The bad file is moved, not copied: its old name is free and its bytes are unchanged under
    // the new one.
    EXPECT_FALSE(QFileInfo::exists(path())) << c.what;
    if (c.folder) {
      EXPECT_TRUE(QFileInfo(aside).isDir()) << c.what;
    } else {
      EXPECT_EQ(readText(aside), c.bytes) << c.what;
    }
    const QString log = QString::fromUtf8(readText(dir.file(QStringLiteral("tovin.log"))));
    EXPECT_TRUE(log.contains(QDir::toNativeSeparators(aside))) << c.what << ": " << log.toStdString();

    // The fresh store writes a good file that the next start reads as it is.
    test::awaitBlocking(store->setBool(QStringLiteral("tvMode"), true));
    auto next = PreferenceStore::load(path());
    // The reset state belongs to one load. A store that finds a good file reports none, even with
    // the .bad copy still beside it.
    EXPECT_FALSE(next->wasReset()) << c.what;
    EXPECT_FALSE(next->takeResetNotice()) << c.what;
    EXPECT_EQ(next->getBool(QStringLiteral("tvMode")), true) << c.what;
  }
}

TEST_F(PreferenceStoreRecovery, EarlierCopiesAreNeverOverwritten) {
  const QByteArray versions[] = {"first {", "second {", "third {"};
  for (const QByteArray &bytes : versions) {
    writeText(path(), bytes);
    // Loading moves the file away, which frees the path for the next round. The first copy gets
    // the bare suffix and the numbers start at 1 with the second.
    EXPECT_TRUE(PreferenceStore::load(path())->wasReset());
  }
  EXPECT_EQ(readText(path() + QStringLiteral(".bad")), versions[0]);
  EXPECT_EQ(readText(path() + QStringLiteral(".bad.1")), versions[1]);
  EXPECT_EQ(readText(path() + QStringLiteral(".bad.2")), versions[2]);
}

// A first start has nothing to set aside, so it raises no notice and does not even create a log
// file.
TEST_F(PreferenceStoreRecovery, MissingFileIsNoReset) {
  auto store = PreferenceStore::load(path());
  EXPECT_FALSE(store->wasReset());
  EXPECT_FALSE(store->takeResetNotice());
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("tovin.log"))));
}

TEST(PreferenceStore, ValuesItDoesNotModelSurviveARewrite) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("p.json"));
  // 720.0 is here for its form: a store that turned it into an integer would write 720.
  writeText(path, R"({"bufferSeconds": 720.0, "n": null, "o": {"x": [1, 2.5], "y": "z"},
    "mixed": ["a", 1], "locale": "he", "f": 1.5, "replaced": {"old": true}})");
  {
    auto store = PreferenceStore::load(path);
    store->setString(QStringLiteral("locale"), QStringLiteral("ru"));
    // A fraction does not show up as a key of the store, yet removing it must still take it out of
    // the file.
    store->remove(QStringLiteral("f"));
    test::awaitBlocking(store->setInt(QStringLiteral("replaced"), 3));
    EXPECT_FALSE(store->wasReset());
  }
  // ordered_json keeps the members in file order, so the dump of "o" can be compared as text, with
  // x before y.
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
    // The key "n" holds a JSON null, which dumps as the text null, so absence needs a mark of its
    // own.
    if (!c.json) {
      EXPECT_FALSE(doc.contains(c.key)) << c.key;
      continue;
    }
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
  // 9000000000 is above the 32-bit limit of 2147483647, so it comes back whole only if the store
  // works in 64 bits.
  EXPECT_EQ(store->getInt(QStringLiteral("big")), 9000000000LL);
  // A key read with another type than it holds is absent.
  EXPECT_EQ(store->getInt(QStringLiteral("b")), std::nullopt);
  EXPECT_EQ(store->getBool(QStringLiteral("i")), std::nullopt);
  EXPECT_EQ(store->getString(QStringLiteral("l")), std::nullopt);
  EXPECT_EQ(store->getStringList(QStringLiteral("s")), std::nullopt);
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
    store->setInt(QStringLiteral("i"), 32);
    store->setString(QStringLiteral("s"), QStringLiteral("ru"));
    store->setStringList(QStringLiteral("l"), {QStringLiteral("x")});
    store->setString(QStringLiteral("gone"), QStringLiteral("x"));
    // The removal shows in memory before its write is awaited. Waiting on this last future alone
    // is enough because writes finish in the order of the calls.
    QFuture<void> last = store->remove(QStringLiteral("gone"));
    EXPECT_FALSE(store->contains(QStringLiteral("gone")));
    test::awaitBlocking(last);
  }
  auto again = PreferenceStore::load(path);
  // The getter returns an optional, so a missing key would not compare equal to false.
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
  // A regular file stands where the parent folder should be. That stops the write for root too,
  // which a permission bit would not.
  writeText(dir.file(QStringLiteral("file")), "not a folder");
  auto store = PreferenceStore::load(dir.file(QStringLiteral("file/preferences.json")));
  QFuture<void> f = store->setInt(QStringLiteral("i"), 5);
  EXPECT_THROW(test::awaitBlocking(f), PreferenceStoreError);
  EXPECT_EQ(store->getInt(QStringLiteral("i")), 5);
}

// Files of this process take at most `bytes` while it lives, as on a disk
// with that much room: a write past it fails (EFBIG, with SIGXFSZ ignored).
class DiskRoom {
 public:
  // The signal is ignored before the limit drops, because SIGXFSZ by default ends the process.
  // Both settings cover the whole process, so a write on another thread is held to the limit as
  // well.
  explicit DiskRoom(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    // Only the soft limit is lowered: an unprivileged process could not raise a lowered hard limit
    // again, and the destructor has to restore it.
    small.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~DiskRoom() {
    // The limit goes back before the handler, so no write can hit the limit with the old handler
    // in place.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, signal_);
  }
  DiskRoom(const DiskRoom &) = delete;
  DiskRoom &operator=(const DiskRoom &) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*signal_)(int);
  bool ok_ = false;
};

// A small file system of its own, when this process may mount one (root).
class SmallDisk {
 public:
  explicit SmallDisk(const QString &folder) : folder_(folder.toLocal8Bit()) {
    mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree at once, even if a file in it is still open.
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk &) = delete;
  SmallDisk &operator=(const SmallDisk &) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }
  // Takes every free byte into `file`.
  static void fill(const QString &file) {
    QFile f(file);
    // Unbuffered, so a full disk shows in the count that write returns; a buffered write would
    // seem to succeed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Ends at the first block that fails or is cut short. On a 64k mount that is after at most 16
    // blocks of 4096 bytes; elsewhere it would go on until the disk is full.
    while (f.write(block) == block.size()) {
    }
  }

 private:
  QByteArray folder_;
  bool mounted_ = false;
};

// A full disk: no room at all, room for the first bytes only, or a file
// system with no free block. The write fails and the file keeps every
// earlier setting (a PIN and locks among them).
TEST(PreferenceStore, AWriteThatDoesNotFitKeepsTheOldFile) {
  struct Case {
    const char *what;
    std::optional<rlim_t> room;  // none: a full file system
  } cases[] = {
      {"no room", rlim_t{0}}, {"room for 40 bytes", rlim_t{40}}, {"a full file system", std::nullopt}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    // Declared after dir so that it is destroyed first, which unmounts the file system before the
    // folder under it goes.
    std::optional<SmallDisk> disk;
    if (!c.room) {
      disk.emplace(dir.path());
      if (!disk->mounted()) continue;  // not allowed to mount here; the limits stand in for it
    }
    const QString path = dir.file(QStringLiteral("preferences.json"));
    auto store = PreferenceStore::load(path);
    store->setString(QStringLiteral("parentalPinHash"), QStringLiteral("ab12"));
    test::awaitBlocking(store->setStringList(QStringLiteral("lockedGroups"), {QStringLiteral("News")}));
    const QByteArray before = readText(path);
    {
      std::optional<DiskRoom> limit;
      if (c.room) {
        // The two old settings and the new one take at least 67 bytes as JSON, even without
        // spaces, so with room for 40 the write breaks off partway.
        limit.emplace(*c.room);
        ASSERT_TRUE(limit->ok());
      } else {
        SmallDisk::fill(dir.file(QStringLiteral("filler")));
      }
      // The wait has to be inside this block, since the write could succeed once the limit is
      // lifted.
      EXPECT_THROW(test::awaitBlocking(store->setBool(QStringLiteral("autoScan"), false)),
                   PreferenceStoreError);
    }
    // Frees the space for the later write and clears the listing checked below. Without a filler,
    // remove just returns false.
    QFile::remove(dir.file(QStringLiteral("filler")));
    EXPECT_EQ(readText(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
    EXPECT_EQ(store->getBool(QStringLiteral("autoScan")), false) << "kept in memory";

    // With room again, the next write stores it, even when it sets the same value.
    test::awaitBlocking(store->setBool(QStringLiteral("autoScan"), false));
    // Memory already held false before the second call, so the store must remember that the file
    // lags behind; comparing with memory alone would skip the write.
    auto next = PreferenceStore::load(path);
    EXPECT_EQ(next->getBool(QStringLiteral("autoScan")), false);
    EXPECT_EQ(next->getString(QStringLiteral("parentalPinHash")), QStringLiteral("ab12"));
  }
}

// A start stores values it has just read; on a full disk that must neither
// fail nor touch the file (here written by hand, so a rewrite would show).
TEST(PreferenceStore, StoringWhatTheFileHoldsWritesNothing) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("preferences.json"));
  const QByteArray text = R"({"seededCatalogIds":["a","b"],"lifestyleListsOn":true,"f":1.5})";
  writeText(path, text);
  auto store = PreferenceStore::load(path);
  {
    // With a limit of 0 bytes a write of even one byte would fail and the wait would throw.
    DiskRoom full(0);
    ASSERT_TRUE(full.ok());
    test::awaitBlocking(
        store->setStringList(QStringLiteral("seededCatalogIds"), {QStringLiteral("a"), QStringLiteral("b")}));
    test::awaitBlocking(store->setBool(QStringLiteral("lifestyleListsOn"), true));
    // An empty optional asks for removal, and removing a key that is not there is no change.
    test::awaitBlocking(store->update({{QStringLiteral("absent"), std::nullopt}}));
  }
  EXPECT_EQ(readText(path), text);
  // A real change does alter the file, so the equality above does not come from a store that
  // writes nothing.
  test::awaitBlocking(store->setBool(QStringLiteral("lifestyleListsOn"), false));
  EXPECT_NE(readText(path), text);
  EXPECT_EQ(PreferenceStore::load(path)->getBool(QStringLiteral("lifestyleListsOn")), false);
}

TEST(PreferenceStore, OpenUsesTheApplicationSupportFolder) {
  test::TempDir dir;
  paths::overrideAppSupportDir(dir.path());
  {
    auto store = PreferenceStore::open();
    EXPECT_EQ(store->filePath(), QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
    test::awaitBlocking(store->setBool(QStringLiteral("tvMode"), true));
  }
  EXPECT_EQ(PreferenceStore::open()->getBool(QStringLiteral("tvMode")), true);
  // The override is shared by the process and would otherwise reach the tests that run later.
  paths::overrideAppSupportDir({});
}

}  // namespace
}  // namespace solvane
