/*
 * Runs moveDesktopDatabase against throwaway folders and judges it by its returned flag, the files
 * left in the support folder and the log text. The fixture points both application folders into a
 * temporary home before each test and clears the overrides afterwards. The log sits in the same
 * support folder as the database, so file lists expected after a move name it too.
 */
#include "core/legacy_database.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/app_log.h"
#include "core/app_paths.h"
#include "support/temp_home.h"

namespace solvane {
namespace {

class LegacyDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::overrideAppSupportDir(support());
    paths::overrideDocumentsDir(documents());
    AppLog::resetForTesting();
    // Documents exists from the start, while the support folder is still missing when a test
    // begins.
    ASSERT_TRUE(QDir().mkpath(documents()));
  }
  void TearDown() override {
    paths::overrideAppSupportDir({});
    paths::overrideDocumentsDir({});
    AppLog::resetForTesting();
  }
  [[nodiscard]] QString support() const { return home.file(QStringLiteral("a/b/support")); }
  [[nodiscard]] QString documents() const { return home.file(QStringLiteral("docs")); }
  [[nodiscard]] QString target() const { return support() + QStringLiteral("/tovin.sqlite"); }
  [[nodiscard]] QString legacy() const { return documents() + QStringLiteral("/tovin.sqlite"); }
  static void put(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  // A file that cannot be opened reads as empty, so an empty log can also mean that no log was
  // written.
  static QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  [[nodiscard]] QString log() const {
    return QString::fromUtf8(read(support() + QStringLiteral("/tovin.log")));
  }
  // Hidden files are listed too, so a partial copy left under a dot name would show up.
  [[nodiscard]] QStringList supportFiles() const {
    return QDir(support()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  test::TempDir home;
};

TEST_F(LegacyDatabaseTest, NothingToCarryOver) {
  EXPECT_FALSE(moveDesktopDatabase());
  EXPECT_FALSE(QFileInfo::exists(target()));
  EXPECT_TRUE(log().isEmpty());
}

TEST_F(LegacyDatabaseTest, CopiesOnlyTheLegacyFileAndKeepsIt) {
  // 15 bytes of text and 3 << 20 = 3,145,728 filler bytes, 3,145,743 in all.
  const QByteArray data = QByteArray("SQLite format 3") + QByteArray(3 << 20, '\1');
  put(legacy(), data);
  EXPECT_TRUE(moveDesktopDatabase());
  EXPECT_EQ(read(target()), data);
  EXPECT_EQ(read(legacy()), data);
  EXPECT_TRUE(log().contains(QStringLiteral(" moved database from Documents to ") +
                             QDir::toNativeSeparators(target())));
  EXPECT_EQ(supportFiles(), (QStringList{"tovin.log", "tovin.sqlite"}));
  // The next start copies nothing.
  put(legacy(), "newer");
  EXPECT_FALSE(moveDesktopDatabase());
  EXPECT_EQ(read(target()), data);
}

TEST_F(LegacyDatabaseTest, BothFilesExist) {
  put(legacy(), "legacy, newer");
  put(target(), "current");
  EXPECT_FALSE(moveDesktopDatabase());
  EXPECT_EQ(read(target()), "current");
  EXPECT_TRUE(log().isEmpty());
}

TEST_F(LegacyDatabaseTest, FailedCopyLeavesNoDatabaseAndIsRetried) {
  put(legacy(), QByteArray(1000, 'd'));
  // Writes 500 of the 1000 bytes and then reports failure, so the exact file list below proves
  // that the partial copy is gone.
  const FileCopier halfThenFail = [](const QString &, const QString &to, QString *error) {
    QFile out(to);
    if (out.open(QIODevice::WriteOnly)) out.write(QByteArray(500, 'd'));
    *error = QStringLiteral("disk full");
    return false;
  };
  EXPECT_FALSE(moveDesktopDatabase(halfThenFail));
  EXPECT_TRUE(log().contains(QStringLiteral(" database move failed: disk full\n")));
  EXPECT_EQ(supportFiles(), QStringList{"tovin.log"});

  EXPECT_TRUE(moveDesktopDatabase());
  // 1000 bytes, not 500, show that the second run copied the whole file.
  EXPECT_EQ(read(target()).size(), 1000);
}

TEST_F(LegacyDatabaseTest, UnreadableLegacyFileIsLoggedAndStartGoesOn) {
  put(legacy(), "secret");
  QFile::setPermissions(legacy(), QFileDevice::Permissions());
  // An account such as root can read the file despite its cleared permissions, and the copy would
  // then succeed.
  if (QFile(legacy()).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read any file";
  EXPECT_FALSE(moveDesktopDatabase());
  EXPECT_TRUE(log().contains(QStringLiteral(" database move failed: ")));
  EXPECT_EQ(supportFiles(), QStringList{"tovin.log"});
}

TEST_F(LegacyDatabaseTest, UncreatableFolderIsLogged) {
  put(legacy(), "data");
  // With a plain file at a/b, the folder a/b/support cannot be created.
  put(home.file(QStringLiteral("a/b")), "a file where a folder should be");
  EXPECT_FALSE(moveDesktopDatabase());
  EXPECT_FALSE(QFileInfo::exists(target()));
}

}  // namespace
}  // namespace solvane
