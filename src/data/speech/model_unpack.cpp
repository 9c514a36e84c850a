/*
 * Streams a downloaded archive into a scratch folder and then moves the wanted model files from
 * there into the model's folder. An entry's path, kind and announced size are checked before its
 * data is read, and a failed check leaves through refuse(), which throws. A throw while reading
 * leaves the model's folder untouched, because the moves come after the loop. The archive is
 * deleted last.
 */
#include "data/speech/model_unpack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace solvane {
namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

[[noreturn]] void refuse(const QString &why) {
  throw ModelUnpackError(QStringLiteral("unpacking failed: ") + why);
}

QString archiveError(archive *a) {
  const char *text = archive_error_string(a);
  return text ? QString::fromUtf8(text) : QStringLiteral("unreadable archive");
}

// The entry's path split into steps; refuses absolute paths and "..".
QStringList checkedSteps(const QString &path) {
  if (path.isEmpty()) refuse(QStringLiteral("entry without a name"));
  if (path.startsWith(u'/') || path.startsWith(u'\\') || (path.size() > 1 && path[1] == u':'))
    refuse(QStringLiteral("absolute path ") + path);
  QStringList steps;
  // Splitting at both separators lets "a\..\b" be caught even where a backslash is an ordinary
  // character. "./a//b" gives the steps a and b, and "./" gives none.
  for (const QString &step : path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
    if (step == QLatin1String("..")) refuse(QStringLiteral("path leaves the folder: ") + path);
    if (step != QLatin1String(".")) steps << step;
  }
  return steps;
}

}  // namespace

void unpackSpeechModel(const QString &archivePath, const QString &folder, const QString &name,
                       UnpackLimits limits) {
  const QDir root(folder);
  const QString scratch = root.filePath(QStringLiteral("unpack-") + name);
  if (QFileInfo::exists(scratch) && !QDir(scratch).removeRecursively())
    refuse(QStringLiteral("cannot clear ") + scratch);
  if (!QDir().mkpath(scratch)) refuse(QStringLiteral("cannot create ") + scratch);

  const QSet<QString> wanted{name + QStringLiteral("-encoder.int8.onnx"),
                             name + QStringLiteral("-decoder.int8.onnx"),
                             name + QStringLiteral("-tokens.txt")};
  std::vector<QString> kept;  // base names written to scratch

  {
    // The handle lives in this block so that the archive is closed before it is deleted below.
    ArchivePtr a(archive_read_new(), &archive_read_free);
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_format_tar(a.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(a.get(), path.constData(), 64 * 1024) != ARCHIVE_OK)
      refuse(archiveError(a.get()));

    std::int64_t total = 0;
    int entries = 0;
    archive_entry *entry = nullptr;
    for (;;) {
      const int r = archive_read_next_header(a.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      // A warning still yields a usable header; results below ARCHIVE_WARN do not.
      if (r < ARCHIVE_WARN) refuse(archiveError(a.get()));
      if (++entries > limits.maxEntries) refuse(QStringLiteral("too many entries"));

      const char *rawPath = archive_entry_pathname(entry);
      const QString entryPath = rawPath ? QString::fromUtf8(rawPath) : QString();
      const QStringList steps = checkedSteps(entryPath);
      // A tar hard link can have the type of a regular file, so the type test below would let it
      // through.
      if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
          archive_entry_filetype(entry) == AE_IFLNK)
        refuse(QStringLiteral("link in archive: ") + entryPath);
      const auto type = archive_entry_filetype(entry);
      if (type == AE_IFDIR) continue;
      if (type != AE_IFREG) refuse(QStringLiteral("not a regular file: ") + entryPath);
      if (archive_entry_size_is_set(entry)) {
        // Announced sizes are added before reading: with a limit of 2 GiB, three files of 1 GiB
        // are refused at the third header, while a sum of exactly 2 GiB passes.
        total += archive_entry_size(entry);
        if (total > limits.maxTotalBytes) refuse(QStringLiteral("archive too large"));
      }

      // Only the last step is used, so folders inside the archive vanish and the scratch folder
      // stays flat.
      const QString base = steps.isEmpty() ? QString() : steps.last();
      const bool keep = wanted.contains(base);
      QFile out(QDir(scratch).filePath(base + QStringLiteral(".tmp")));
      if (keep && !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        refuse(QStringLiteral("cannot write ") + out.fileName());

      std::int64_t entryBytes = 0;
      char buffer[64 * 1024];
      for (;;) {
        const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) refuse(archiveError(a.get()));
        entryBytes += n;
        // The header's size may lie; the bytes read are what counts.
        if (!archive_entry_size_is_set(entry) && total + entryBytes > limits.maxTotalBytes)
          refuse(QStringLiteral("archive too large"));
        if (keep && out.write(buffer, n) != n) refuse(QStringLiteral("cannot write ") + out.fileName());
      }
      if (!archive_entry_size_is_set(entry)) total += entryBytes;
      if (keep) {
        // write() may only have filled a buffer; flushing shows a full disk before the file gets
        // its real name.
        if (!out.flush()) refuse(QStringLiteral("cannot write ") + out.fileName());
        out.close();
        const QString final = QDir(scratch).filePath(base);
        // QFile::rename does not replace an existing file, and a base name can occur twice in an
        // archive; the later one wins.
        QFile::remove(final);
        if (!QFile::rename(out.fileName(), final)) refuse(QStringLiteral("cannot rename ") + out.fileName());
        // A name listed twice would fail its second move, the file having left already.
        if (std::find(kept.begin(), kept.end(), base) == kept.end()) kept.push_back(base);
      }
    }
  }

  const QString modelDir = root.filePath(name);
  if (!QDir().mkpath(modelDir)) refuse(QStringLiteral("cannot create ") + modelDir);
  // A wanted file that the archive lacks is no error here; SpeechModelStore::download() looks for
  // the files afterwards.
  for (const QString &base : kept) {
    const QString target = QDir(modelDir).filePath(base);
    QFile::remove(target);
    if (!QFile::rename(QDir(scratch).filePath(base), target)) refuse(QStringLiteral("cannot move ") + base);
  }
  QDir(scratch).removeRecursively();
  QFile::remove(archivePath);
}

}  // namespace solvane
