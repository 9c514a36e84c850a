#pragma once

// The stream recorder: writes one stream address to one file until stopped,
// until an end time passes (whatever the stream sends meanwhile, or while it
// sends nothing) or until the stream ends. HLS playlists are
// followed at their live edge (the highest-bandwidth variant of a master) and
// their segments appended as MPEG-TS, or as fragmented MP4 with decode times
// rebased to zero; any other body is copied as it arrives. Timestamps that
// restart at a discontinuity are rewritten to continue from the segment
// before, so the file has one time line.
//
//   StreamRecorder recorder({.client = createHttpClient()});
//   QFuture<QString> path = recorder.record(url, folder + "/News 2026-12-19 10-00", headers);
//   ...
//   recorder.stop();   // the future then completes with the path
//
// `record` runs on a pool thread, so the caller's thread never blocks. A new
// recording never overwrites a file: on a clash " (2)", " (3)", ... is added
// to the base name, and the future gives the real path.

#include "core/error.h"
#include "core/http/http_client.h"
#include "data/health/link_checker.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace solvane {

// "empty", "encrypted", "http:<status>", "network", "diskFull" (the file
// could not take more bytes; it keeps those written), "endedEarly" (a direct
// copy broken off before its end; the file keeps what came), "notMedia" (a
// playlist, page or other text where media should be; no file is kept) or
// "playlistLoop" (masters that lead back to one already read, or nest too
// deep; no file).
class RecordingException : public Error {
 public:
  explicit RecordingException(QString code);
  [[nodiscard]] const QString &code() const noexcept { return code_; }
  // "RecordingException(<code>)"
  [[nodiscard]] QString toString() const { return message(); }

  void raise() const override { throw *this; }
  [[nodiscard]] RecordingException *clone() const override { return new RecordingException(*this); }

 private:
  QString code_;
};

struct MediaPlaylist {
  std::int64_t mediaSequence = 0;
  QList<QUrl> segments;  // absolute, playlist order
  // Per segment: its EXTINF seconds (0 when not given), and whether an
  // EXT-X-DISCONTINUITY stands before it.
  QList<double> durations;
  QList<bool> discontinuities;
  std::chrono::milliseconds targetDuration{6000};
  bool ended = false;
  std::optional<QUrl> initSegment;
  bool encrypted = false;
};

[[nodiscard]] MediaPlaylist parseMediaPlaylist(const QString &text, const QUrl &base);

// Whether the first bytes of a body (or its content type) make it an HLS
// playlist. Blank and comment lines may stand before "#EXTM3U".
[[nodiscard]] bool looksLikePlaylist(const QByteArray &firstChunk, const QByteArray &contentType);

// Whether bytes about to be written are media (MPEG-TS, ISO boxes, ADTS, ID3,
// or other binary data), never a playlist, a page or other text, whatever the
// content type says.
[[nodiscard]] bool looksLikeMedia(const QByteArray &bytes, const QByteArray &contentType);

// Rewrites fragmented-MP4 segments in place: every track's first decode time
// becomes its base, later ones are written relative to it; "sidx" boxes are
// renamed "free" so players do not seek by the segment's own index. A field
// is read and written only inside its own box.
//
// After a discontinuity a track's next decode time becomes a new base, which
// maps to the end of that track's last fragment (its decode time plus the
// sample durations of its runs).
class Fmp4Rebaser {
 public:
  // Learns each track's default sample duration ("trex").
  void readInit(QByteArray init);
  void rebase(QByteArray &segment, bool discontinuity = false) {
    if (discontinuity)
      for (auto &[id, track] : tracks_) track.restart = true;
    walk(reinterpret_cast<unsigned char *>(segment.data()), 0, segment.size());
  }
  void walk(unsigned char *data, std::int64_t start, std::int64_t end, bool init = false);

 private:
  struct Track {
    std::uint64_t base = 0;            // the decode time written as `offset`
    std::uint64_t offset = 0;          // rebased time of `base`
    std::optional<std::uint64_t> end;  // rebased end of the last fragment
    bool restart = false;
  };
  std::map<std::int64_t, Track> tracks_;
  std::map<std::int64_t, std::uint32_t> defaultDurations_;
};

// Rewrites MPEG-TS segments in place after a discontinuity: every PTS, DTS,
// PCR and OPCR moves by one offset (90 kHz, modulo 2^33), chosen so that the
// segment's first decode time follows the segment before it (that one's
// first decode time plus its EXTINF duration, or its latest decode time when
// it had none), and up to a second later when a stream of the segment before
// ran past that. Until the first discontinuity segments stay as they are.
class TsRebaser {
 public:
  // `seconds`: the segment's EXTINF duration, 0 when not known.
  void rebase(QByteArray &segment, double seconds, bool discontinuity = false);

 private:
  struct Stream {
    std::uint64_t last = 0;  // latest decode time written
    std::uint64_t step = 0;  // between its last two
  };
  std::uint64_t offset_ = 0;
  std::optional<std::uint64_t> next_;  // where the next segment starts
  std::map<int, Stream> streams_;      // by PID
};

struct StreamRecorderOptions {
  std::shared_ptr<HttpClient> client;  // none: createHttpClient()
  std::chrono::milliseconds minPoll{1000};
  // How long a direct copy waits for its next chunk, and the receive
  // time-out of every request.
  std::chrono::milliseconds chunkTimeout{30'000};
  // A media segment larger than this is skipped rather than held in memory.
  std::int64_t maxSegmentBytes = std::int64_t{256} << 20;
  // Bytes a direct copy holds for the file before it holds the network back.
  std::int64_t maxQueuedBytes = std::int64_t{8} << 20;
  // Playlist refreshes failing in a row that end a recording.
  int maxPlaylistFailures = 6;
  // Opens the output file under the name it carries, failing when that name
  // exists (the next name is then tried). None: a new file, never an old one.
  std::function<bool(QFile &file)> openFile;
};

// Virtual so the engine's tests may substitute it.
class StreamRecorder {
 public:
  explicit StreamRecorder(StreamRecorderOptions options = {});
  virtual ~StreamRecorder();
  StreamRecorder(const StreamRecorder &) = delete;
  StreamRecorder &operator=(const StreamRecorder &) = delete;

  // The path of the written file (basePath + optional " (n)" + ".ts"/".mp4").
  // Fails with RecordingException, or with Error for an unreadable address or
  // a file that cannot be created or written.
  [[nodiscard]] virtual QFuture<QString> record(const QString &url, const QString &basePath,
                                                const TextHeaders &headers,
                                                std::optional<QDateTime> end = std::nullopt);
  // Returns at once; the running recording ends at its next check.
  virtual void stop();
  [[nodiscard]] virtual std::int64_t bytes() const noexcept { return bytes_.load(); }
  // The file of the current recording once it has been created, also while
  // it is being written.
  [[nodiscard]] virtual std::optional<QString> path() const;
  // Called on the recording's thread as soon as the file exists, before a
  // byte is written. Set before record().
  void setOnFileCreated(std::function<void(const QString &path)> created) {
    onFileCreated_ = std::move(created);
  }

 protected:
  // For kinds of recorder that make their file themselves.
  void fileCreated(const QString &path) const {
    if (onFileCreated_) onFileCreated_(path);
  }

 private:
  struct Run;
  QString run(const QUrl &url, const QString &basePath, const HttpHeaders &headers,
              std::optional<QDateTime> end);

  StreamRecorderOptions options_;
  std::atomic<bool> stopped_{false};
  std::atomic<std::int64_t> bytes_{0};
  mutable std::mutex mutex_;
  std::optional<HttpCancel> cancel_;  // of the running recording's requests
  std::optional<QString> path_;
  std::function<void(const QString &)> onFileCreated_;
  QFuture<QString> running_;  // waited for by the destructor
};

}  // namespace solvane
