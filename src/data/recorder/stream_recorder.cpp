#include "data/recorder/stream_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

#include "core/app_log.h"

namespace solvane {
namespace {

constexpr qsizetype kMaxPlaylistBytes = 2 * 1024 * 1024;
// What is looked at to tell a playlist or media from anything else.
constexpr qsizetype kSniffBytes = 4096;
// Masters followed before a media playlist; real streams have one.
constexpr int kMaxMasterLevels = 4;

QString latin1(const QByteArray &bytes) { return playlistText(bytes); }

std::uint32_t read32(const unsigned char *p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t read64(const unsigned char *p) { return (std::uint64_t{read32(p)} << 32) | read32(p + 4); }

void write32(unsigned char *p, std::uint32_t v) {
  for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

void write64(unsigned char *p, std::uint64_t v) {
  write32(p, static_cast<std::uint32_t>(v >> 32));
  write32(p + 4, static_cast<std::uint32_t>(v));
}

void checkStatus(int status) {
  if (status < 200 || status > 299) throw RecordingException(QStringLiteral("http:%1").arg(status));
}

// An output file created exclusively: an existing file is never truncated.
class Output {
 public:
  Output(const QString &basePath, const QString &extension, const std::function<bool(QFile &)> &open) {
    for (int n = 1;; ++n) {
      path_ = n == 1 ? basePath + extension : QStringLiteral("%1 (%2)%3").arg(basePath).arg(n).arg(extension);
      file_.setFileName(path_);
      if (open ? open(file_) : file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return;
      if (!file_.exists() || n >= 1000)
        throw Error(QStringLiteral("cannot create %1: %2").arg(path_, file_.errorString()));
    }
  }
  // `flush` false leaves the bytes in the file's buffer until the next flush
  // (a run of chunks that arrived together).
  //
  // A write that took only part of the bytes (a disk with less room left than
  // they need) reports no reason; the rest is tried once more, which then
  // fails with the system's reason (ENOSPC: disk full).
  void write(QByteArrayView bytes, std::atomic<std::int64_t> &counter, bool flush = true) {
    bool retried = false;
    for (qsizetype at = 0; at < bytes.size();) {
      const qint64 n = file_.write(bytes.data() + at, bytes.size() - at);
      if (n > 0) {
        at += n;
        retried = false;
      } else if (retried || !file_.flush()) {
        fail("write");
      } else {
        retried = true;
      }
    }
    if (flush) drain();
    counter += bytes.size();
  }
  QString close() {
    drain();
    file_.close();
    if (file_.error() != QFileDevice::NoError) fail("close");
    return path_;
  }
  // After a failure, which stays the one reported.
  void abandon() noexcept { file_.close(); }
  // Closes and removes a file that holds nothing worth keeping; only by the
  // name made here, never one an opener put in its place.
  void discard() noexcept {
    file_.close();
    QFile::remove(path_);
  }
  [[nodiscard]] const QString &path() const { return path_; }

 private:
  // A flush that came up short keeps the rest in the buffer: see write().
  void drain() {
    if (!file_.flush() && !file_.flush()) fail("write");
  }
  [[noreturn]] void fail(const char *what) {
    // Qt reports a full disk (ENOSPC) as a resource error.
    if (file_.error() == QFileDevice::ResourceError) throw RecordingException(QStringLiteral("diskFull"));
    throw Error(QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path_, file_.errorString()));
  }

  QString path_;
  QFile file_;
};

// A transfer that ended because no byte, or too few, came in time, rather
// than broken off.
bool endedInSilence(const std::exception_ptr &failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const HttpException &e) {
    return e.kind() == HttpErrorKind::timeout || e.kind() == HttpErrorKind::totalTimeout ||
           e.kind() == HttpErrorKind::tooSlow;
  } catch (...) {
    return false;
  }
}

// The body of the streamed first request, handed from the network thread.
// The queue holds at most about `maxQueued` bytes: past that the transfer is
// paused until the writer has taken a quarter of them. The rest covers the
// time the network thread needs to take up the transfer again.
struct Stream {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<QByteArray> chunks;
  std::int64_t queued = 0;
  std::int64_t maxQueued = 0;
  HttpFlow flow;
  QByteArray contentType;
  int status = 0;
  bool headersSeen = false;
  std::atomic<bool> abandon{false};
};

}  // namespace

RecordingException::RecordingException(QString code) : code_(std::move(code)) {
  setMessage(QStringLiteral("RecordingException(%1)").arg(code_));
}

bool looksLikePlaylist(const QByteArray &firstChunk, const QByteArray &contentType) {
  QByteArrayView rest = QByteArrayView(firstChunk).first(std::min(firstChunk.size(), kSniffBytes));
  const auto skipSpace = [&] {
    while (!rest.isEmpty() && QChar::fromLatin1(rest.front()).isSpace()) rest = rest.sliced(1);
  };
  skipSpace();
  if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
  // Comment lines may stand before the header.
  for (;;) {
    skipSpace();
    if (rest.startsWith("#EXTM3U")) return true;
    const qsizetype eol = rest.indexOf('\n');
    if (!rest.startsWith('#') || rest.startsWith("#EXT") || eol < 0) break;
    rest = rest.sliced(eol + 1);
  }
  return contentType.toLower().contains("mpegurl");
}

bool looksLikeMedia(const QByteArray &bytes, const QByteArray &contentType) {
  const QByteArray head = bytes.left(kSniffBytes);
  if (looksLikePlaylist(head, {})) return false;
  // MPEG-TS: a sync byte at the start of every packet, two packets at least.
  for (qsizetype offset = 0; offset < 188 && offset + 188 < head.size(); ++offset) {
    qsizetype at = offset;
    while (at < head.size() && head.at(at) == '\x47') at += 188;
    if (at >= head.size()) return true;
  }
  // Otherwise text (a page, an error in JSON) has no control bytes; media is
  // full of them.
  const bool binary = std::any_of(head.cbegin(), head.cend(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
  });
  if (!binary) return false;
  // A playlist's content type says nothing about these bytes.
  QByteArray type = contentType.toLower();
  if (type.contains("mpegurl")) type.clear();
  const std::optional<QString> kind = probeMedia(head, type, true);
  return kind && *kind != QLatin1String("dash");
}

MediaPlaylist parseMediaPlaylist(const QString &text, const QUrl &base) {
  static const QRegularExpression uriPattern(QStringLiteral("URI=\"([^\"]+)\""));
  MediaPlaylist p;
  double duration = 0;
  bool discontinuity = false;
  for (const QString &raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1String("#EXT-X-MEDIA-SEQUENCE:"))) {
      bool ok = false;
      const qint64 n = line.mid(22).trimmed().toLongLong(&ok);
      p.mediaSequence = ok ? n : 0;
    } else if (line.startsWith(QLatin1String("#EXT-X-TARGETDURATION:"))) {
      bool ok = false;
      const double s = line.mid(22).trimmed().toDouble(&ok);
      if (ok && s >= 0 && s < 1e9) p.targetDuration = std::chrono::milliseconds(std::llround(s * 1000));
    } else if (line.startsWith(QLatin1String("#EXT-X-ENDLIST"))) {
      p.ended = true;
    } else if (line.startsWith(QLatin1String("#EXT-X-KEY"))) {
      if (!line.contains(QLatin1String("METHOD=NONE"))) p.encrypted = true;
    } else if (line.startsWith(QLatin1String("#EXT-X-MAP"))) {
      const auto m = uriPattern.match(line);
      if (m.hasMatch()) p.initSegment = base.resolved(QUrl(m.captured(1)));
    } else if (line.startsWith(QLatin1String("#EXTINF:"))) {
      bool ok = false;
      const double s = line.mid(8).section(QLatin1Char(','), 0, 0).trimmed().toDouble(&ok);
      duration = ok && s > 0 && s < 1e9 ? s : 0;
    } else if (line == QLatin1String("#EXT-X-DISCONTINUITY")) {
      discontinuity = true;
    } else if (line.startsWith(QLatin1Char('#'))) {
      continue;
    } else {
      p.segments.append(base.resolved(QUrl(line)));
      p.durations.append(std::exchange(duration, 0));
      p.discontinuities.append(std::exchange(discontinuity, false));
    }
  }
  return p;
}

void Fmp4Rebaser::readInit(QByteArray init) {
  walk(reinterpret_cast<unsigned char *>(init.data()), 0, init.size(), true);
}

void Fmp4Rebaser::walk(unsigned char *data, std::int64_t start, std::int64_t end, bool init) {
  // A hostile segment nests boxes as deep as its size allows, so the ranges
  // still open are kept here rather than on the call stack.
  struct Range {
    std::int64_t next;
    std::int64_t end;
    bool traf = false;
    std::optional<std::int64_t> track;
    std::optional<std::uint32_t> defaultDuration;  // of this fragment's "tfhd"
    std::optional<std::uint64_t> decode;           // as written
    std::uint64_t duration = 0;
  };
  std::vector<Range> open{{start, end}};
  while (!open.empty()) {
    Range &range = open.back();
    const std::int64_t at = range.next;
    const std::int64_t rangeEnd = range.end;
    if (at + 8 > rangeEnd) {
      if (range.traf && range.decode) tracks_[range.track.value_or(0)].end = *range.decode + range.duration;
      open.pop_back();
      continue;
    }
    std::uint64_t size = read32(data + at);
    std::int64_t header = 8;
    if (size == 1 && at + 16 <= rangeEnd) {
      size = read64(data + at + 8);
      header = 16;
    } else if (size == 0) {
      size = static_cast<std::uint64_t>(rangeEnd - at);
    }
    if (size < static_cast<std::uint64_t>(header) || size > static_cast<std::uint64_t>(rangeEnd - at)) {
      range.next = rangeEnd;  // the walk of this range ends here
      continue;
    }
    const std::int64_t boxEnd = at + static_cast<std::int64_t>(size);
    const std::int64_t payload = at + header;
    range.next = boxEnd;
    const QByteArrayView type(reinterpret_cast<const char *>(data + at + 4), 4);
    if (init) {
      if (type == "moov" || type == "mvex") {
        open.push_back({payload, boxEnd});  // invalidates `range`
      } else if (type == "trex" && payload + 16 <= boxEnd) {
        defaultDurations_[read32(data + payload + 4)] = read32(data + payload + 12);
      }
    } else if (type == "sidx") {
      std::memcpy(data + at + 4, "free", 4);
    } else if (type == "moof" || type == "traf") {
      open.push_back({payload, boxEnd, type == "traf"});  // invalidates `range`
    } else if (type == "tfhd" && payload + 8 <= boxEnd) {
      range.track = read32(data + payload + 4);
      const std::uint32_t flags = read32(data + payload) & 0xFFFFFF;
      const std::int64_t field = payload + 8 + ((flags & 0x1) ? 8 : 0) + ((flags & 0x2) ? 4 : 0);
      if ((flags & 0x8) && field + 4 <= boxEnd) range.defaultDuration = read32(data + field);
    } else if (type == "trun" && payload + 8 <= boxEnd) {
      const std::uint32_t flags = read32(data + payload) & 0xFFFFFF;
      const std::uint32_t count = read32(data + payload + 4);
      const std::int64_t first = payload + 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
      if (flags & 0x100) {
        const std::int64_t stride = 4 * std::popcount(flags & 0xF00);
        for (std::int64_t p = first, i = 0; i < count && p + 4 <= boxEnd; ++i, p += stride)
          range.duration += read32(data + p);
      } else {
        std::uint32_t each = 0;
        if (range.defaultDuration) {
          each = *range.defaultDuration;
        } else if (const auto d = defaultDurations_.find(range.track.value_or(0));
                   d != defaultDurations_.end()) {
          each = d->second;
        }
        range.duration += std::uint64_t{count} * each;
      }
    } else if (type == "tfdt" && payload + 8 <= boxEnd) {
      const std::int64_t id = range.track.value_or(0);
      const bool wide = data[payload] == 1 && payload + 12 <= boxEnd;
      const std::uint64_t time = wide ? read64(data + payload + 4) : read32(data + payload + 4);
      Track &track = tracks_.try_emplace(id, Track{.base = time}).first->second;
      if (track.restart) {
        track.restart = false;
        track.base = time;
        track.offset = track.end.value_or(0);
      }
      const std::uint64_t rebased = (time < track.base ? 0 : time - track.base) + track.offset;
      range.decode = rebased;
      if (wide)
        write64(data + payload + 4, rebased);
      else
        write32(data + payload + 4, static_cast<std::uint32_t>(rebased));
    }
  }
}

namespace {

constexpr std::uint64_t kTsClockMask = (std::uint64_t{1} << 33) - 1;

// A PTS or DTS: 33 bits in five bytes between marker bits.
std::uint64_t readPts(const unsigned char *p) {
  return (std::uint64_t{(p[0] >> 1) & 0x07u} << 30) | (std::uint64_t{p[1]} << 22) |
         (std::uint64_t{p[2]} >> 1 << 15) | (std::uint64_t{p[3]} << 7) | (p[4] >> 1);
}

void writePts(unsigned char *p, std::uint64_t v) {
  p[0] = static_cast<unsigned char>((p[0] & 0xF1) | ((v >> 29) & 0x0E));
  p[1] = static_cast<unsigned char>(v >> 22);
  p[2] = static_cast<unsigned char>(((v >> 14) & 0xFE) | 1);
  p[3] = static_cast<unsigned char>(v >> 7);
  p[4] = static_cast<unsigned char>(((v << 1) & 0xFE) | 1);
}

// The 33-bit base of a PCR or OPCR; its 9-bit extension stays.
std::uint64_t readPcr(const unsigned char *p) {
  return (std::uint64_t{p[0]} << 25) | (std::uint64_t{p[1]} << 17) | (std::uint64_t{p[2]} << 9) |
         (std::uint64_t{p[3]} << 1) | (p[4] >> 7);
}

void writePcr(unsigned char *p, std::uint64_t v) {
  p[0] = static_cast<unsigned char>(v >> 25);
  p[1] = static_cast<unsigned char>(v >> 17);
  p[2] = static_cast<unsigned char>(v >> 9);
  p[3] = static_cast<unsigned char>(v >> 1);
  p[4] = static_cast<unsigned char>(((v & 1) << 7) | (p[4] & 0x7F));
}

enum class Clock {
  reference,     // PCR or OPCR
  presentation,  // a PTS followed by its DTS
  decode,        // a DTS, or a PTS without one
};

// Calls `visit(field, clock, pid)` for every clock field of the packets, in order.
template <class Visit>
void forEachClock(unsigned char *data, qsizetype size, Visit &&visit) {
  constexpr qsizetype kPacket = 188;
  for (qsizetype at = 0; at + kPacket <= size;) {
    unsigned char *p = data + at;
    if (p[0] != 0x47) {  // lost sync: on to the next sync byte
      const void *next = std::memchr(p + 1, 0x47, static_cast<std::size_t>(size - at - 1));
      if (!next) return;
      at = static_cast<const unsigned char *>(next) - data;
      continue;
    }
    at += kPacket;
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const bool unitStart = p[1] & 0x40;
    const int control = (p[3] >> 4) & 0x3;
    qsizetype payload = 4;
    if (control & 0x2) {
      const int length = p[4];
      if (length > 0 && 5 + length <= kPacket) {
        const unsigned char flags = p[5];
        qsizetype field = 6;
        if ((flags & 0x10) && field + 6 <= 5 + length) {
          visit(p + field, Clock::reference, pid);
          field += 6;
        }
        if ((flags & 0x08) && field + 6 <= 5 + length) visit(p + field, Clock::reference, pid);
      }
      payload = 5 + length;
    }
    if (!(control & 0x1) || !unitStart || payload + 19 > kPacket) continue;
    const unsigned char *pes = p + payload;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
    const unsigned char id = pes[3];
    // Stream ids whose PES packets have no optional header.
    if (id < 0xBC || id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 ||
        id == 0xF8 || id == 0xFF || (pes[6] & 0xC0) != 0x80)
      continue;
    const int timestamps = pes[7] >> 6;
    const int headerLength = pes[8];
    const bool both = timestamps == 3 && headerLength >= 10;
    if (timestamps >= 2 && headerLength >= 5)
      visit(p + payload + 9, both ? Clock::presentation : Clock::decode, pid);
    if (both) visit(p + payload + 14, Clock::decode, pid);
  }
}

// `a - b` on the 33-bit clock, as the shorter way round.
std::int64_t clockDifference(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t d = (a - b) & kTsClockMask;
  return d >= (std::uint64_t{1} << 32) ? static_cast<std::int64_t>(d) - (std::int64_t{1} << 33)
                                       : static_cast<std::int64_t>(d);
}

}  // namespace

void TsRebaser::rebase(QByteArray &segment, double seconds, bool discontinuity) {
  auto *data = reinterpret_cast<unsigned char *>(segment.data());
  if (discontinuity && next_) {
    std::optional<std::uint64_t> first;
    std::map<int, std::uint64_t> firsts;  // per stream, as read
    forEachClock(data, segment.size(), [&](unsigned char *field, Clock clock, int pid) {
      if (clock != Clock::decode) return;
      const std::uint64_t stamp = readPts(field);
      if (!first) first = stamp;
      firsts.try_emplace(pid, stamp);
    });
    if (first) {
      offset_ = (*next_ - *first) & kTsClockMask;
      // A stream that ran past the segment's duration (audio frames beyond
      // the picture) moves the whole segment back, by a second at most, so
      // its own decode times still rise.
      std::int64_t extra = 0;
      for (const auto &[pid, stamp] : firsts)
        if (const auto s = streams_.find(pid); s != streams_.end())
          extra = std::max(extra, clockDifference((s->second.last + s->second.step) & kTsClockMask,
                                                  (stamp + offset_) & kTsClockMask));
      offset_ = (offset_ + static_cast<std::uint64_t>(std::min<std::int64_t>(extra, 90'000))) & kTsClockMask;
    }
  }
  std::optional<std::uint64_t> first;   // as written
  std::optional<std::uint64_t> latest;  // as written
  forEachClock(data, segment.size(), [&](unsigned char *field, Clock clock, int pid) {
    const bool reference = clock == Clock::reference;
    const std::uint64_t shifted = ((reference ? readPcr(field) : readPts(field)) + offset_) & kTsClockMask;
    if (offset_ != 0 && reference) writePcr(field, shifted);
    if (offset_ != 0 && !reference) writePts(field, shifted);
    if (clock != Clock::decode) return;
    if (!first) first = shifted;
    if (!latest || clockDifference(shifted, *latest) > 0) latest = shifted;
    const auto [s, added] = streams_.try_emplace(pid, Stream{.last = shifted});
    if (!added) {
      const std::int64_t step = clockDifference(shifted, s->second.last);
      if (step > 0) s->second.step = static_cast<std::uint64_t>(step);
      s->second.last = shifted;
    }
  });
  if (first && seconds > 0)
    next_ = (*first + static_cast<std::uint64_t>(std::llround(seconds * 90'000))) & kTsClockMask;
  else if (latest)
    next_ = latest;
}

StreamRecorder::StreamRecorder(StreamRecorderOptions options) : options_(std::move(options)) {
  if (!options_.client) options_.client = createHttpClient();
}

StreamRecorder::~StreamRecorder() {
  stop();
  try {
    running_.waitForFinished();  // the run uses this object to its end
  } catch (...) {
    // Its failure went to whoever awaited it.
  }
}

std::optional<QString> StreamRecorder::path() const {
  const std::lock_guard lock(mutex_);
  return path_;
}

void StreamRecorder::stop() {
  stopped_ = true;
  const std::lock_guard lock(mutex_);
  if (cancel_) cancel_->cancel();
}

QFuture<QString> StreamRecorder::record(const QString &url, const QString &basePath,
                                        const TextHeaders &headers, std::optional<QDateTime> end) {
  stopped_ = false;
  bytes_ = 0;
  {
    const std::lock_guard lock(mutex_);
    path_.reset();
  }
  HttpHeaders http;
  for (const auto &[name, value] : headers) http.append({name.toUtf8(), value.toUtf8()});
  return QtConcurrent::run(
      [this, u = QUrl(url), basePath, http, end] { return run(u, basePath, http, end); });
}

// One recording, in the steps of record(): open the stream, read its head,
// then either copy it directly or follow its playlists and append their
// segments. Every wait gives way to a stop and to the end time.
struct StreamRecorder::Run {
  Run(StreamRecorder &owner, QUrl url, QString basePath, HttpHeaders headers, std::optional<QDateTime> end)
      : owner(owner),
        options(owner.options_),
        url(std::move(url)),
        basePath(std::move(basePath)),
        headers(std::move(headers)),
        end(std::move(end)) {}

  QString record();

  // The steps.
  void openStream();
  QByteArray readHead();
  QString copyDirect(QByteArray head);
  QString readPlaylist(QByteArray head);
  QString followMasters(QString text);
  QString recordSegments(MediaPlaylist playlist);

  // Parts of recordSegments.
  struct Segments;
  void writeNewSegments(Segments &s, const MediaPlaylist &playlist);
  bool waitForRefresh(const MediaPlaylist &playlist);
  void refreshPlaylist(Segments &s, MediaPlaylist &playlist);

  // Whether the recording is over: stopped, or its end time passed.
  [[nodiscard]] bool done() const {
    return owner.stopped_.load() || (end && QDateTime::currentDateTime() > *end);
  }
  void opened(const QString &path);
  void forget();
  RecordingException refuse(const char *code, const QString &reason, const QUrl &at) const;
  HttpResponse send(HttpRequest request);
  HttpResponse get(const QUrl &u, std::int64_t cap);
  std::optional<QByteArray> nextChunk(std::chrono::milliseconds timeout);
  std::exception_ptr finishStream();
  RecordingException firstFailure();

  StreamRecorder &owner;
  const StreamRecorderOptions &options;
  const QUrl url;
  const QString basePath;
  const HttpHeaders headers;
  const std::optional<QDateTime> end;
  // Of every request but the first: a stop or the end cancels them all.
  HttpCancel cancel;
  HttpCancel streamCancel;  // of the streamed first request
  std::shared_ptr<Stream> stream = std::make_shared<Stream>();
  QFuture<HttpResponse> response;  // of the streamed first request
  QUrl playlistUrl;                // of the media playlist, once known
};

struct StreamRecorder::Run::Segments {
  Segments(const QString &basePath, bool fmp4, const std::function<bool(QFile &)> &open)
      : out(basePath, fmp4 ? QStringLiteral(".mp4") : QStringLiteral(".ts"), open), fmp4(fmp4) {}
  Output out;
  const bool fmp4;
  Fmp4Rebaser rebaser;
  TsRebaser tsRebaser;
  std::int64_t last = 0;  // the last media sequence number handled
  int failures = 0;       // playlist refreshes failed in a row
  // Stays set past a segment given up, so the next one written continues the time line.
  bool discontinuity = false;
  // Segments given up in a row: only the first is logged, so a stream whose
  // segments keep failing does not fill the log.
  int givenUp = 0;
  // Until a segment is in the file, bytes that are no media (a playlist, a
  // page) fail the recording, and the file, which holds nothing, goes.
  bool wroteMedia = false;
};

void StreamRecorder::Run::opened(const QString &path) {
  {
    const std::lock_guard lock(owner.mutex_);
    owner.path_ = path;
  }
  owner.fileCreated(path);
}

void StreamRecorder::Run::forget() {
  const std::lock_guard lock(owner.mutex_);
  owner.path_.reset();
}

// A recording that would write no media ends with the reason in the log.
RecordingException StreamRecorder::Run::refuse(const char *code, const QString &reason,
                                               const QUrl &at) const {
  AppLog::write(QStringLiteral("recording failed, %1: %2").arg(reason, at.toString()));
  return RecordingException(QString::fromLatin1(code));
}

HttpResponse StreamRecorder::Run::send(HttpRequest request) {
  request.headers = headers;
  request.receiveTimeout = options.chunkTimeout;
  request.cancel = cancel;
  QFuture<HttpResponse> f = options.client->send(std::move(request));
  while (!f.isFinished()) {
    if (done()) cancel.cancel();
    QThread::msleep(10);
  }
  try {
    return f.result();
  } catch (const HttpException &e) {
    if (e.kind() == HttpErrorKind::bodyTooLarge) throw;
    throw RecordingException(QStringLiteral("network"));
  }
}

HttpResponse StreamRecorder::Run::get(const QUrl &u, std::int64_t cap) {
  HttpResponse r = send(HttpRequest{.url = u, .maxBodyBytes = cap});
  checkStatus(r.status);
  return r;
}

// The next chunk, or none when the body ended, failed or stayed silent past
// `timeout`, or the recording is over.
std::optional<QByteArray> StreamRecorder::Run::nextChunk(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(stream->mutex);
  while (stream->chunks.empty()) {
    if (response.isFinished() || done() || std::chrono::steady_clock::now() >= deadline) {
      if (!stream->chunks.empty()) break;
      return std::nullopt;
    }
    stream->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  QByteArray c = std::move(stream->chunks.front());
  stream->chunks.pop_front();
  stream->queued -= c.size();
  if (stream->queued <= stream->maxQueued / 4 * 3 && stream->flow.isPaused()) stream->flow.resume();
  return c;
}

// Ends the streamed transfer and waits for it. Gives how it failed, unless
// that was a cancel (a stop, the end, or a body no longer needed).
std::exception_ptr StreamRecorder::Run::finishStream() {
  stream->abandon = true;
  streamCancel.cancel();
  try {
    response.waitForFinished();
  } catch (const HttpException &e) {
    if (e.kind() != HttpErrorKind::cancelled) return std::current_exception();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

RecordingException StreamRecorder::Run::firstFailure() {
  try {
    const HttpResponse r = response.result();
    checkStatus(r.status);
  } catch (const RecordingException &e) {
    return e;
  } catch (...) {
    return RecordingException(QStringLiteral("network"));
  }
  return RecordingException(QStringLiteral("empty"));
}

// The streamed first request: chunks travel through `stream` while the
// future completes only when the body ends.
void StreamRecorder::Run::openStream() {
  stream->maxQueued = std::max<std::int64_t>(1, options.maxQueuedBytes);
  {
    const std::lock_guard lock(owner.mutex_);
    owner.cancel_ = cancel;
    if (owner.stopped_) cancel.cancel();
  }
  HttpRequest first{.url = url, .cancel = streamCancel, .flow = stream->flow, .keepBody = false};
  first.onHeaders = [stream = stream](const HttpHeaders &h) {
    QByteArray type;
    for (const auto &[name, value] : h)
      if (name.compare("content-type", Qt::CaseInsensitive) == 0) type = value;
    const std::lock_guard lock(stream->mutex);
    stream->contentType = type;
  };
  first.onChunk = [stream = stream](int status, QByteArrayView chunk) {
    if (stream->abandon) return false;
    bool wake = false;
    {
      const std::lock_guard lock(stream->mutex);
      stream->status = status;
      stream->headersSeen = true;
      // Only a reader waiting on an empty queue needs waking.
      wake = stream->chunks.empty();
      if (status >= 200 && status <= 299) {
        stream->chunks.emplace_back(chunk.toByteArray());
        stream->queued += chunk.size();
        if (stream->queued >= stream->maxQueued) stream->flow.pause();
      }
    }
    if (wake) stream->changed.notify_all();
    return status >= 200 && status <= 299;
  };
  first.maxBodyBytes = std::numeric_limits<std::int64_t>::max() / 2;
  first.headers = headers;
  first.receiveTimeout = options.chunkTimeout;
  response = options.client->send(std::move(first));
}

// Enough of the body to tell a playlist or media from anything else, or
// what came of it before the end.
QByteArray StreamRecorder::Run::readHead() {
  std::optional<QByteArray> firstChunk = nextChunk(options.chunkTimeout);
  if (!firstChunk) {
    const bool over = done() && !owner.stopped_;
    finishStream();
    if (over) throw RecordingException(QStringLiteral("empty"));
    throw firstFailure();
  }
  QByteArray head = std::move(*firstChunk);
  while (head.size() < kSniffBytes) {
    std::optional<QByteArray> chunk = nextChunk(options.chunkTimeout);
    if (!chunk) break;
    head += *chunk;
  }
  return head;
}

// Nothing but the queue of chunks not yet written is held.
QString StreamRecorder::Run::copyDirect(QByteArray head) {
  Output out(basePath, QStringLiteral(".ts"), options.openFile);
  opened(out.path());
  try {
    out.write(head, owner.bytes_);
    while (!done()) {
      std::optional<QByteArray> chunk = nextChunk(options.chunkTimeout);
      if (!chunk) break;
      bool more = false;
      {
        const std::lock_guard lock(stream->mutex);
        more = !stream->chunks.empty();
      }
      out.write(*chunk, owner.bytes_, !more);
    }
  } catch (...) {
    finishStream();
    out.abandon();
    throw;
  }
  const std::exception_ptr failed = finishStream();
  const QString path = out.close();
  if (failed && !done()) {
    // A body that fell silent ends a recording as a live stream that ends
    // does; one broken off (fewer bytes than announced, a dropped
    // connection) fails it, and the file keeps what came.
    if (!endedInSilence(failed)) {
      AppLog::write(QStringLiteral("recording ended early, the recorded part was kept: %1: %2")
                        .arg(QDir::toNativeSeparators(path), describe(failed)));
      throw RecordingException(QStringLiteral("endedEarly"));
    }
    AppLog::write(QStringLiteral("recording ended, the stream fell silent: %1").arg(describe(failed)));
  }
  return path;
}

// The rest of the first playlist's body; sets where it came from.
QString StreamRecorder::Run::readPlaylist(QByteArray head) {
  QByteArray collected = std::move(head);
  while (collected.size() <= kMaxPlaylistBytes) {
    std::optional<QByteArray> chunk = nextChunk(options.chunkTimeout);
    if (!chunk) break;
    collected += *chunk;
  }
  if (const std::exception_ptr failed = finishStream())
    AppLog::write(QStringLiteral("recording playlist body: %1").arg(describe(failed)));
  playlistUrl = url;
  if (response.resultCount() > 0 && response.result().url.isValid()) playlistUrl = response.result().url;
  return latin1(collected);
}

// Follows masters to the highest-bandwidth variant; gives the text of the
// media playlist and leaves its address in `playlistUrl`.
QString StreamRecorder::Run::followMasters(QString text) {
  // Every playlist read and where it led: a master that leads back to one of
  // them (itself, or A -> B -> A) would be followed for ever.
  QSet<QString> fetched{playlistAddressKey(url), playlistAddressKey(playlistUrl)};
  for (int level = 0;; ++level) {
    const QList<HlsVariant> variants = parseMasterPlaylist(text, playlistUrl);
    if (variants.isEmpty()) return text;
    const HlsVariant *best = &variants.front();
    for (const HlsVariant &v : variants)
      if (v.bandwidth.value_or(0) > best->bandwidth.value_or(0)) best = &v;
    if (fetched.contains(playlistAddressKey(best->uri)))
      throw refuse("playlistLoop", QStringLiteral("its playlists lead back to one already read"), best->uri);
    if (level == kMaxMasterLevels)
      throw refuse("playlistLoop", QStringLiteral("its playlists are nested too deep"), best->uri);
    playlistUrl = best->uri;
    const HttpResponse variant = get(playlistUrl, kMaxPlaylistBytes * 4);
    fetched << playlistAddressKey(playlistUrl) << playlistAddressKey(variant.url);
    text = latin1(variant.body);
  }
}

void StreamRecorder::Run::writeNewSegments(Segments &s, const MediaPlaylist &playlist) {
  for (qsizetype i = 0; i < playlist.segments.size(); ++i) {
    const std::int64_t number = playlist.mediaSequence + i;
    if (number <= s.last) continue;
    if (done()) return;
    s.discontinuity = s.discontinuity || playlist.discontinuities.value(i);
    const QUrl &address = playlist.segments.at(i);
    QByteArray segment;
    bool media = true;
    try {
      HttpResponse r = get(address, options.maxSegmentBytes);
      media = looksLikeMedia(r.body, r.header("content-type"));
      if (media) {
        segment = std::move(r.body);
        if (s.fmp4)
          s.rebaser.rebase(segment, s.discontinuity);
        else
          s.tsRebaser.rebase(segment, playlist.durations.value(i), s.discontinuity);
      }
    } catch (const std::exception &) {
      if (done()) return;  // cut off by the end, not given up
      // Given up; the recording goes on.
      if (s.givenUp++ == 0)
        AppLog::write(
            QStringLiteral("recording segment given up: %1: %2").arg(address.toString(), describeCurrent()));
      segment.clear();
    }
    if (!media) {
      if (!s.wroteMedia) {
        s.out.discard();
        forget();
        throw refuse("notMedia", QStringLiteral("its segments are no media"), address);
      }
      if (s.givenUp++ == 0)
        AppLog::write(
            QStringLiteral("recording segment given up, it is no media: %1").arg(address.toString()));
    }
    if (!segment.isEmpty()) {
      s.out.write(segment, owner.bytes_);  // a write failure ends the job
      s.discontinuity = false;
      s.wroteMedia = true;
      s.givenUp = 0;
    }
    s.last = number;
  }
}

// Half a target duration, at least the least poll time; false when the
// recording ended meanwhile.
bool StreamRecorder::Run::waitForRefresh(const MediaPlaylist &playlist) {
  const auto half = playlist.targetDuration / 2;
  const auto wait = half < options.minPoll ? options.minPoll : half;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!done() && std::chrono::steady_clock::now() < until) QThread::msleep(20);
  return !done();
}

void StreamRecorder::Run::refreshPlaylist(Segments &s, MediaPlaylist &playlist) {
  try {
    MediaPlaylist fresh =
        parseMediaPlaylist(latin1(get(playlistUrl, kMaxPlaylistBytes * 4).body), playlistUrl);
    s.failures = 0;
    fresh.initSegment = playlist.initSegment;
    fresh.encrypted = playlist.encrypted;
    const auto freshCount = static_cast<std::int64_t>(fresh.segments.size());
    // A numbering that restarted below what was written (a restarted
    // server) starts over at the new live edge instead of waiting forever.
    if (freshCount > 0 && fresh.mediaSequence + freshCount - 1 < s.last)
      s.last = fresh.ended ? fresh.mediaSequence - 1 : fresh.mediaSequence + freshCount - 4;
    playlist = std::move(fresh);
  } catch (const std::exception &) {
    ++s.failures;
  }
}

QString StreamRecorder::Run::recordSegments(MediaPlaylist playlist) {
  if (playlist.encrypted) throw RecordingException(QStringLiteral("encrypted"));
  // Over before a file was made: nothing came in time.
  if (done() && !owner.stopped_) throw RecordingException(QStringLiteral("empty"));
  Segments s(basePath, playlist.initSegment.has_value(), options.openFile);
  opened(s.out.path());
  try {
    if (s.fmp4) {
      const HttpResponse init = get(*playlist.initSegment, options.maxSegmentBytes);
      if (!looksLikeMedia(init.body, init.header("content-type"))) {
        s.out.discard();
        forget();
        throw refuse("notMedia", QStringLiteral("its initialisation segment is no media"),
                     *playlist.initSegment);
      }
      s.rebaser.readInit(init.body);
      s.out.write(init.body, owner.bytes_);
    }
    const auto count = static_cast<std::int64_t>(playlist.segments.size());
    s.last = playlist.ended ? playlist.mediaSequence - 1 : playlist.mediaSequence + count - 4;
    for (;;) {
      writeNewSegments(s, playlist);
      if (done() || playlist.ended || !waitForRefresh(playlist)) break;
      refreshPlaylist(s, playlist);
      if (s.failures >= options.maxPlaylistFailures) break;
    }
  } catch (...) {
    s.out.abandon();
    throw;
  }
  return s.out.close();
}

QString StreamRecorder::Run::record() {
  if (!url.isValid() || url.scheme().isEmpty())
    throw Error(QStringLiteral("not a stream address: %1").arg(url.toString()));
  openStream();
  QByteArray head = readHead();
  QByteArray contentType;
  {
    const std::lock_guard lock(stream->mutex);
    contentType = stream->contentType;
  }
  if (!looksLikePlaylist(head, contentType)) {
    if (!looksLikeMedia(head, contentType)) {
      finishStream();
      const QString type =
          contentType.isEmpty() ? QString() : u" ("_qs + QString::fromLatin1(contentType) + u')';
      throw refuse("notMedia", QStringLiteral("the stream sends no media") + type, url);
    }
    return copyDirect(std::move(head));
  }
  const QString text = followMasters(readPlaylist(std::move(head)));
  return recordSegments(parseMediaPlaylist(text, playlistUrl));
}

QString StreamRecorder::run(const QUrl &url, const QString &basePath, const HttpHeaders &headers,
                            std::optional<QDateTime> end) {
  Run run(*this, url, basePath, headers, std::move(end));
  return run.record();
}

}  // namespace solvane
