/*
 * Checks how a failed file operation is sorted into a FileFailure. The first test feeds in error
 * codes and texts directly; the second uses files that really fail, then texts that match no C
 * library message, where the state of the path has to decide.
 */
#include "core/file_failure.h"

#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "support/temp_home.h"

namespace solvane {
namespace {

// Asks the C library at run time instead of spelling the texts out, so the cases follow the
// language the process runs in.
QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

struct TextCase {
  QFileDevice::FileError error;
  QString text;
  FileFailure expected;
};

// The C library's texts, as Qt puts them into errorString(), name the cause
// wherever the place itself would say nothing.
TEST(FileFailure, SystemTextsNameTheCause) {
  test::TempDir home;
  const QString path = home.file(QStringLiteral("backup.json"));
  // The code alone is often too coarse: OpenError stands for four different outcomes here, told
  // apart by the text. ResourceError with no text still means a full disk, whereas WriteError with
  // no text stays other.
  const TextCase cases[] = {
      {QFileDevice::OpenError, systemText(EROFS), FileFailure::readOnly},
      {QFileDevice::WriteError, systemText(ENOSPC), FileFailure::diskFull},
      {QFileDevice::WriteError, QString(), FileFailure::other},
      {QFileDevice::ResourceError, QString(), FileFailure::diskFull},
      {QFileDevice::OpenError, systemText(EACCES), FileFailure::noPermission},
      {QFileDevice::RenameError, systemText(EPERM), FileFailure::noPermission},
      {QFileDevice::OpenError, systemText(ENOENT), FileFailure::notFound},
      {QFileDevice::OpenError, systemText(ENOTDIR), FileFailure::notFound},
      {QFileDevice::OpenError, QStringLiteral("Something else went wrong"), FileFailure::other},
  };
  for (const TextCase &c : cases) {
    // The folder of this path exists, so a look at the place cannot explain the failure and the
    // text has to.
    EXPECT_EQ(fileFailure(path, FileAccess::write, c.error, c.text), c.expected) << c.text.toStdString();
  }
}

// Real failures, and texts of another system, where only a look at the place tells.
TEST(FileFailure, RealFailuresAndThePlace) {
  test::TempDir home;
  QFile existing(home.file(QStringLiteral("here.json")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  const QString foreign = QStringLiteral("The system cannot find the path specified.");

  QSaveFile inMissingFolder(home.file(QStringLiteral("gone/backup.json")));
  EXPECT_FALSE(inMissingFolder.open(QIODevice::WriteOnly));
  EXPECT_EQ(fileFailure(inMissingFolder, FileAccess::write), FileFailure::notFound);

  // The parent is a regular file here, which counts as not found just like a missing folder.
  QSaveFile underAFile(home.file(QStringLiteral("here.json/backup.json")));
  EXPECT_FALSE(underAFile.open(QIODevice::WriteOnly));
  EXPECT_EQ(fileFailure(underAFile, FileAccess::write), FileFailure::notFound);

  QFile missing(home.file(QStringLiteral("missing.json")));
  EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
  EXPECT_EQ(fileFailure(missing, FileAccess::read), FileFailure::notFound);

  if (QFile::exists(QStringLiteral("/dev/full"))) {
    QFile full(QStringLiteral("/dev/full"));
    // Unbuffered, so that the device's "no space" error comes from write() itself and not from a
    // later flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_EQ(full.write(QByteArray(64, 'x')), -1);
    EXPECT_EQ(fileFailure(full, FileAccess::write), FileFailure::diskFull)
        << full.errorString().toStdString();
  }

  // With a foreign text, the missing folder (for writing) or the missing file (for reading) gives
  // the answer.
  EXPECT_EQ(fileFailure(home.file(QStringLiteral("gone/backup.json")), FileAccess::write,
                        QFileDevice::OpenError, foreign),
            FileFailure::notFound);
  EXPECT_EQ(fileFailure(home.file(QStringLiteral("missing.json")), FileAccess::read, QFileDevice::OpenError,
                        foreign),
            FileFailure::notFound);
  // The file is there, so neither text nor place names a cause and the result is other.
  EXPECT_EQ(fileFailure(existing.fileName(), FileAccess::read, QFileDevice::ReadError, foreign),
            FileFailure::other);
  EXPECT_EQ(fileFailure(existing.fileName(), FileAccess::write, QFileDevice::WriteError, foreign),
            FileFailure::other);
}

}  // namespace
}  // namespace solvane
