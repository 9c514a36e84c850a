/*
 * Compresses a byte array in memory with one zlib pass, giving an empty array when zlib cannot
 * start or finish.
 */
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace solvane::test {

// `plain` as one gzip stream, for the files and servers of tests.
inline QByteArray gzip(const QByteArray &plain, int level = Z_BEST_COMPRESSION) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer.
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound is the worst case for this stream's settings, so one Z_FINISH call has room for the
  // whole output.
  QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(plain.size()))),
                 Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.truncate(done == Z_STREAM_END ? static_cast<qsizetype>(z.total_out) : 0);
  deflateEnd(&z);
  return out;
}

}  // namespace solvane::test
