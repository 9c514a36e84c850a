// Reads any bytes as an HLS master playlist and as a media playlist, one
// character per byte as the recorder takes them, and as the start of a body
// the recorder sorts into playlist or media, and aborts at a result that
// breaks what the readers promise.
#include "data/health/link_checker.h"
#include "data/recorder/stream_recorder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace solvane;

namespace {

[[noreturn]] void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

void checkAbsolute(const QUrl &url, const char *what) {
  if (!url.isValid() || url.isRelative()) fail(what, url.toString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
  const QUrl base(QStringLiteral("http://example.test/live/index.m3u8"));
  qsizetype references = 0;
  qsizetype streams = 0;
  for (const QString &raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF"))) ++streams;
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) ++references;
  }

  const QList<HlsVariant> variants = parseMasterPlaylist(text, base);
  if (variants.size() > streams || variants.size() > references)
    fail("more variants than stream lines or addresses", QString::number(variants.size()));
  for (const HlsVariant &v : variants) {
    checkAbsolute(v.uri, "relative variant address");
    if ((v.bandwidth && *v.bandwidth < 0) || (v.width && *v.width < 0) || (v.height && *v.height < 0))
      fail("negative variant number", v.uri.toString());
  }

  const MediaPlaylist p = parseMediaPlaylist(text, base);
  if (p.segments.size() != references)
    fail("segments other than the address lines",
         QString::number(p.segments.size()) + u" / "_qs + QString::number(references));
  // A line that is no address keeps its place, so the numbers of the
  // segments after it stay right; fetching it fails like any bad segment.
  for (const QUrl &s : p.segments)
    if (s.isValid() && s.isRelative()) fail("relative segment address", s.toString());
  if (p.initSegment && p.initSegment->isValid() && p.initSegment->isRelative())
    fail("relative initialisation address", p.initSegment->toString());
  if (p.durations.size() != p.segments.size() || p.discontinuities.size() != p.segments.size())
    fail("segment fields out of step", QString::number(p.segments.size()));
  for (const double d : p.durations)
    if (!(d >= 0 && d < 1e9)) fail("segment duration out of range", QString::number(d));
  if (p.targetDuration.count() < 0)
    fail("negative target duration", QString::number(p.targetDuration.count()));
  if (p.ended && !text.contains(QLatin1String("#EXT-X-ENDLIST"))) fail("ended without end marker", {});
  if (p.encrypted && !text.contains(QLatin1String("#EXT-X-KEY"))) fail("encrypted without key line", {});

  // Bytes the recorder takes for a playlist are never written as media.
  const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  if (looksLikePlaylist(bytes, {}) && looksLikeMedia(bytes, "video/mp2t"))
    fail("a playlist taken for media", {});
  return 0;
}
