#include "data/recorder/stream_recorder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

namespace solvane {
namespace {

constexpr qsizetype kMaxPlaylistBytes = 2 * 1024 * 1024;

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
  void write(QByteArrayView bytes, std::atomic<std::int64_t> &counter, bool flush = true) {
    if (file_.write(bytes.data(), bytes.size()) != bytes.size() || (flush && !file_.flush())) fail("write");
    counter += bytes.size();
  }
  QString close() {
    file_.close();
    if (file_.error() != QFileDevice::NoError) fail("close");
    return path_;
  }
  // After a failure, which stays the one reported.
  void abandon() noexcept { file_.close(); }
  [[nodiscard]] const QString &path() const { return path_; }

 private:
  [[noreturn]] void fail(const char *what) {
    // Qt reports a full disk (ENOSPC) as a resource error.
    if (file_.error() == QFileDevice::ResourceError) throw RecordingException(QStringLiteral("diskFull"));
    throw Error(QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path_, file_.errorString()));
  }

  QString path_;
  QFile file_;
};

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
  const QString head = latin1(firstChunk.left(16));
  qsizetype i = 0;
  while (i < head.size() && head.at(i).isSpace()) ++i;
  const QString text = head.mid(i);
  if (text.startsWith(QLatin1String("#EXTM3U"))) return true;
  if (text.startsWith(QStringLiteral("\u00EF\u00BB\u00BF#EXTM3U"))) return true;
  return contentType.toLower().contains("mpegurl");
}

MediaPlaylist parseMediaPlaylist(const QString &text, const QUrl &base) {
  static const QRegularExpression uriPattern(QStringLiteral("URI=\"([^\"]+)\""));
  MediaPlaylist p;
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
    } else if (line.startsWith(QLatin1Char('#'))) {
      continue;
    } else {
      p.segments.append(base.resolved(QUrl(line)));
    }
  }
  return p;
}

void Fmp4Rebaser::walk(unsigned char *data, std::int64_t start, std::int64_t end) {
  // A hostile segment nests boxes as deep as its size allows, so the ranges
  // still open are kept here rather than on the call stack.
  struct Range {
    std::int64_t next;
    std::int64_t end;
    std::optional<std::int64_t> track;
  };
  std::vector<Range> open{{start, end, std::nullopt}};
  while (!open.empty()) {
    Range &range = open.back();
    const std::int64_t at = range.next;
    const std::int64_t rangeEnd = range.end;
    if (at + 8 > rangeEnd) {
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
      open.pop_back();
      continue;
    }
    const std::int64_t boxEnd = at + static_cast<std::int64_t>(size);
    const std::int64_t payload = at + header;
    range.next = boxEnd;
    const QByteArrayView type(reinterpret_cast<const char *>(data + at + 4), 4);
    if (type == "sidx") {
      std::memcpy(data + at + 4, "free", 4);
    } else if (type == "moof" || type == "traf") {
      open.push_back({payload, boxEnd, std::nullopt});  // invalidates `range`
    } else if (type == "tfhd" && payload + 8 <= boxEnd) {
      range.track = read32(data + payload + 4);
    } else if (type == "tfdt" && payload + 8 <= boxEnd) {
      const std::int64_t id = range.track.value_or(0);
      const bool wide = data[payload] == 1 && payload + 12 <= boxEnd;
      const std::uint64_t time = wide ? read64(data + payload + 4) : read32(data + payload + 4);
      const std::uint64_t base = bases_.try_emplace(id, time).first->second;
      const std::uint64_t rebased = time < base ? 0 : time - base;
      if (wide)
        write64(data + payload + 4, rebased);
      else
        write32(data + payload + 4, static_cast<std::uint32_t>(rebased));
    }
  }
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

QString StreamRecorder::run(const QUrl &url, const QString &basePath, const HttpHeaders &headers,
                            std::optional<QDateTime> end) {
  if (!url.isValid() || url.scheme().isEmpty())
    throw Error(QStringLiteral("not a stream address: %1").arg(url.toString()));
  const auto done = [&] { return stopped_.load() || (end && QDateTime::currentDateTime() > *end); };
  const auto opened = [&](const QString &path) {
    const std::lock_guard lock(mutex_);
    path_ = path;
  };
  const auto send = [&](HttpRequest request) -> HttpResponse {
    request.headers = headers;
    request.receiveTimeout = options_.chunkTimeout;
    QFuture<HttpResponse> f = options_.client->send(std::move(request));
    try {
      f.waitForFinished();
      return f.result();
    } catch (const RecordingException &) {
      throw;
    } catch (const HttpException &e) {
      if (e.kind() == HttpErrorKind::bodyTooLarge) throw;
      throw RecordingException(QStringLiteral("network"));
    }
  };
  const auto getBytes = [&](const QUrl &u, std::int64_t cap) {
    HttpResponse r = send(HttpRequest{.url = u, .maxBodyBytes = cap});
    checkStatus(r.status);
    return r.body;
  };
  const auto getText = [&](const QUrl &u) { return latin1(getBytes(u, kMaxPlaylistBytes * 4)); };

  // The streamed first request: chunks travel through `stream` while the
  // future completes only when the body ends.
  auto stream = std::make_shared<Stream>();
  stream->maxQueued = std::max<std::int64_t>(1, options_.maxQueuedBytes);
  HttpCancel cancel;
  {
    const std::lock_guard lock(mutex_);
    cancel_ = cancel;
    if (stopped_) cancel.cancel();
  }
  HttpRequest first{.url = url, .cancel = cancel, .flow = stream->flow, .keepBody = false};
  first.onHeaders = [stream](const HttpHeaders &h) {
    QByteArray type;
    for (const auto &[name, value] : h)
      if (name.compare("content-type", Qt::CaseInsensitive) == 0) type = value;
    const std::lock_guard lock(stream->mutex);
    stream->contentType = type;
  };
  first.onChunk = [stream](int status, QByteArrayView chunk) {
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
  first.receiveTimeout = options_.chunkTimeout;
  QFuture<HttpResponse> response = options_.client->send(std::move(first));
  const auto finish = [&] {
    stream->abandon = true;
    cancel.cancel();
    try {
      response.waitForFinished();
    } catch (...) {
      // The failure of an abandoned body is of no interest.
    }
  };
  // The next chunk, or none when the body ended, failed or stayed silent past `timeout`.
  const auto nextChunk = [&](std::chrono::milliseconds timeout) -> std::optional<QByteArray> {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(stream->mutex);
    while (stream->chunks.empty()) {
      if (response.isFinished() || std::chrono::steady_clock::now() >= deadline) {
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
  };
  const auto firstFailure = [&]() -> RecordingException {
    try {
      const HttpResponse r = response.result();
      checkStatus(r.status);
    } catch (const RecordingException &e) {
      return e;
    } catch (...) {
      return RecordingException(QStringLiteral("network"));
    }
    return RecordingException(QStringLiteral("empty"));
  };

  std::optional<QByteArray> head = nextChunk(options_.chunkTimeout);
  if (!head) {
    finish();
    throw firstFailure();
  }
  QByteArray contentType;
  {
    const std::lock_guard lock(stream->mutex);
    contentType = stream->contentType;
  }

  if (!looksLikePlaylist(*head, contentType)) {
    // Direct copy: nothing but the queue of chunks not yet written is held.
    Output out(basePath, QStringLiteral(".ts"), options_.openFile);
    opened(out.path());
    try {
      out.write(*head, bytes_);
      while (!done()) {
        std::optional<QByteArray> chunk = nextChunk(options_.chunkTimeout);
        if (!chunk) break;
        bool more = false;
        {
          const std::lock_guard lock(stream->mutex);
          more = !stream->chunks.empty();
        }
        out.write(*chunk, bytes_, !more);
      }
    } catch (...) {
      finish();
      out.abandon();
      throw;
    }
    finish();
    return out.close();
  }

  QByteArray collected = *head;
  while (collected.size() <= kMaxPlaylistBytes) {
    std::optional<QByteArray> chunk = nextChunk(options_.chunkTimeout);
    if (!chunk) break;
    collected += *chunk;
  }
  finish();
  QUrl playlistUrl = url;
  try {
    playlistUrl = response.result().url;
  } catch (...) {
  }
  if (!playlistUrl.isValid()) playlistUrl = url;
  QString text = latin1(collected);
  const QList<HlsVariant> variants = parseMasterPlaylist(text, playlistUrl);
  if (!variants.isEmpty()) {
    const HlsVariant *best = &variants.front();
    for (const HlsVariant &v : variants)
      if (v.bandwidth.value_or(0) > best->bandwidth.value_or(0)) best = &v;
    playlistUrl = best->uri;
    text = getText(playlistUrl);
  }

  MediaPlaylist playlist = parseMediaPlaylist(text, playlistUrl);
  if (playlist.encrypted) throw RecordingException(QStringLiteral("encrypted"));
  const bool fmp4 = playlist.initSegment.has_value();
  Fmp4Rebaser rebaser;
  Output out(basePath, fmp4 ? QStringLiteral(".mp4") : QStringLiteral(".ts"), options_.openFile);
  opened(out.path());
  try {
    if (fmp4) out.write(getBytes(*playlist.initSegment, options_.maxSegmentBytes), bytes_);
    const auto count = static_cast<std::int64_t>(playlist.segments.size());
    std::int64_t last = playlist.ended ? playlist.mediaSequence - 1 : playlist.mediaSequence + count - 4;
    int failures = 0;
    for (;;) {
      for (qsizetype i = 0; i < playlist.segments.size(); ++i) {
        const std::int64_t number = playlist.mediaSequence + i;
        if (number <= last) continue;
        if (done()) break;
        QByteArray segment;
        try {
          segment = getBytes(playlist.segments.at(i), options_.maxSegmentBytes);
          if (fmp4) rebaser.rebase(segment);
        } catch (const std::exception &) {
          segment.clear();  // given up; the recording goes on
        }
        if (!segment.isEmpty()) out.write(segment, bytes_);  // a write failure ends the job
        last = number;
      }
      if (done() || playlist.ended) break;
      const auto half = playlist.targetDuration / 2;
      const auto wait = half < options_.minPoll ? options_.minPoll : half;
      const auto until = std::chrono::steady_clock::now() + wait;
      while (!done() && std::chrono::steady_clock::now() < until) QThread::msleep(20);
      if (done()) break;
      try {
        MediaPlaylist fresh = parseMediaPlaylist(getText(playlistUrl), playlistUrl);
        failures = 0;
        fresh.initSegment = playlist.initSegment;
        fresh.encrypted = playlist.encrypted;
        const auto freshCount = static_cast<std::int64_t>(fresh.segments.size());
        // A numbering that restarted below what was written (a restarted
        // server) starts over at the new live edge instead of waiting forever.
        if (freshCount > 0 && fresh.mediaSequence + freshCount - 1 < last)
          last = fresh.ended ? fresh.mediaSequence - 1 : fresh.mediaSequence + freshCount - 4;
        playlist = std::move(fresh);
      } catch (const std::exception &) {
        if (++failures >= options_.maxPlaylistFailures) break;
      }
    }
  } catch (...) {
    out.abandon();
    throw;
  }
  return out.close();
}

}  // namespace solvane
