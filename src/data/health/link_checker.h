#pragma once

// The link checker: decides whether one stream address works by opening it
// the way a player would. It reads the first bytes of the address, walks an
// HLS master playlist down to a media playlist and its first segment, and
// sniffs the bytes for a known media container.
//
//   StreamChecker checker;                        // createHttpClient(), 8 s, 3 s
//   CheckResult r = co_await checker.check(url, headers);
//
// A check never fails: every failure becomes a verdict. It reads at most
// 512 KiB of the address and of each playlist it follows and 4 KiB of a
// segment, and cuts each transfer as soon as it has that much.

#include "core/http/http_client.h"
#include "data/health/health_status.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace solvane {

// Request headers of a stream ("User-Agent", "Referer"), in order.
using TextHeaders = QList<std::pair<QString, QString>>;

struct CheckResult {
  HealthStatus status = HealthStatus::unknown;
  // ok/slow: the whole check; a dead verdict reached after reading content:
  // the first fetch; a time-out: how long the check ran; none for other
  // failures and rule-based verdicts.
  std::optional<std::int64_t> ms;
  // Of the reported HLS variant; none for anything else.
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::int64_t> bandwidth;
  // For diagnostics only; never stored or shown.
  std::optional<QString> detail;
  // An unknown verdict because this program ran short (file descriptors,
  // memory), not because of the address: nothing was learnt about the link.
  bool localFailure = false;

  // "CheckResult(ok, 120ms, 1920x1080, hls ts)"; absent values read "null".
  [[nodiscard]] QString toString() const;
  bool operator==(const CheckResult &) const = default;
};

struct HlsVariant {
  QUrl uri;  // absolute
  std::optional<std::int64_t> bandwidth;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool operator==(const HlsVariant &) const = default;
};

// Playlist bytes as the playlist readers take them: one character per byte,
// without a leading UTF-8 byte-order mark (which would otherwise be read as
// part of the first line).
[[nodiscard]] QString playlistText(const QByteArray &bytes);

// An address in the form in which two spellings of one playlist compare
// equal: a walk over playlists keeps these to notice one that leads back to
// a playlist already read (itself, or A -> B -> A).
[[nodiscard]] QString playlistAddressKey(const QUrl &url);

// The variants of an HLS master playlist in playlist order; empty when the
// text is not a master playlist. Relative addresses resolve against `base`.
[[nodiscard]] QList<HlsVariant> parseMasterPlaylist(const QString &text, const QUrl &base);

// The absolute address of the first media segment of a media playlist (its
// initialisation section when an #EXT-X-MAP comes first), or none.
[[nodiscard]] std::optional<QUrl> firstSegmentUri(const QString &text, const QUrl &base);

// Whether fetched bytes are an HLS playlist.
[[nodiscard]] bool looksLikeHls(const QByteArray &bytes, const QByteArray &contentType);

// The media kind the bytes are ("ts", "mp4", "id3", "aac", "mkv", "flv",
// "dash", a video/ or audio/ content type, or "binary" when
// `allowUnknownBinary`), or none. `contentType` is lower case.
[[nodiscard]] std::optional<QString> probeMedia(const QByteArray &bytes, const QByteArray &contentType,
                                                bool allowUnknownBinary = false);

// ok, or slow when the first fetch took longer than the threshold or the
// whole check longer than twice the threshold.
[[nodiscard]] HealthStatus timingVerdict(std::int64_t firstFetchMs, std::int64_t totalMs,
                                         std::chrono::milliseconds slowThreshold);

// Hosts that never play in a player (a video site's pages).
[[nodiscard]] bool isNeverPlayingHost(const QString &host);

class StreamChecker {
 public:
  static constexpr std::chrono::milliseconds kRequestTimeout{8000};
  static constexpr std::chrono::milliseconds kSlowThreshold{3000};

  explicit StreamChecker(std::shared_ptr<HttpClient> client = createHttpClient(),
                         std::chrono::milliseconds requestTimeout = kRequestTimeout,
                         std::chrono::milliseconds slowThreshold = kSlowThreshold);
  virtual ~StreamChecker() = default;
  StreamChecker(const StreamChecker &) = delete;
  StreamChecker &operator=(const StreamChecker &) = delete;

  // Any number of checks may run at once. The future completes on the
  // client's network thread; `co_await` it (QCoro) or pass a context to
  // then(). The checker may go before its checks end.
  [[nodiscard]] virtual QFuture<CheckResult> check(const QString &url, const TextHeaders &headers = {});

  [[nodiscard]] std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
  [[nodiscard]] std::chrono::milliseconds slowThreshold() const { return slowThreshold_; }

 protected:
  // For kinds of checker that run their checks elsewhere (no client here).
  struct NoClient {};
  StreamChecker(NoClient, std::chrono::milliseconds requestTimeout, std::chrono::milliseconds slowThreshold);

 private:
  std::shared_ptr<HttpClient> client_;
  std::chrono::milliseconds requestTimeout_;
  std::chrono::milliseconds slowThreshold_;
};

}  // namespace solvane
