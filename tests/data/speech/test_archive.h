/*
 * Builds archives in memory with libarchive from a plain list of entries. makeTarBz2 passes names
 * and link targets on without checking them, so a test can describe paths that an extractor has to
 * refuse. modelTree supplies a well-formed list that can be packed as it is or altered first.
 */
#pragma once

// bzip2-compressed tar archives made in the test, hostile ones included.

#include <QByteArray>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <vector>

namespace solvane::test {

// With kind left at its default, {path, body} describes a regular file. The body is ignored for
// the other kinds.
struct TarEntry {
  QByteArray path;
  QByteArray body;
  enum Kind { file, dir, symlink, hardlink } kind = file;
  QByteArray target;  // links only
};

inline QByteArray makeTarBz2(const std::vector<TarEntry> &entries) {
  // libarchive writes straight into this fixed 8 MiB buffer, so it must not be resized before the
  // archive is closed.
  QByteArray out(8 << 20, '\0');
  size_t used = 0;
  archive *a = archive_write_new();
  archive_write_add_filter_bzip2(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), static_cast<size_t>(out.size()), &used);
  for (const TarEntry &e : entries) {
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.constData());
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case TarEntry::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The header is written before the data, so the size has to be known here.
        archive_entry_set_size(entry, e.body.size());
        break;
      case TarEntry::dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case TarEntry::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.target.constData());
        break;
      case TarEntry::hardlink:
        // A tar hard link is a regular entry with a link target and no data of its own.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.target.constData());
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == TarEntry::file)
      archive_write_data(a, e.body.constData(), static_cast<size_t>(e.body.size()));
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  // Closing flushes the last compressed block, so `used` is final only now.
  out.resize(static_cast<qsizetype>(used));
  return out;
}

// The good tree of a model release, with files that must not be kept.
inline std::vector<TarEntry> modelTree(const QByteArray &name) {
  // For "tiny" the encoder becomes "sherpa-onnx-whisper-tiny/tiny-encoder.int8.onnx".
  const QByteArray top = "sherpa-onnx-whisper-" + name + "/";
  return {{top, {}, TarEntry::dir},
          {top + name + "-encoder.int8.onnx", "encoder " + name},
          {top + name + "-decoder.int8.onnx", "decoder " + name},
          {top + name + "-tokens.txt", "tokens " + name},
          {top + name + "-encoder.onnx", "full encoder"},
          {top + "test_wavs/0.wav", "RIFF"}};
}

}  // namespace solvane::test
