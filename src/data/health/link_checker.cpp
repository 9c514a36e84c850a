/*
 * Decides whether a stream address plays by downloading a little of it and looking at the bytes.
 * check turns away addresses that need no request and starts a chain of coroutines: deliver awaits
 * checkWithVerdicts, which turns failures into verdicts around checkContent, which fetches the
 * first answer and hands a playlist on to checkHls. The fetches of one check share a CheckContext
 * with its headers, its deadline and the addresses already visited. The parsing and probing
 * functions further down work on their arguments alone.
 */
#include "data/health/link_checker.h"

#include "data/health/check_flow.h"

#include <QPromise>
#include <QRegularExpression>
#include <QSet>

#include <exception>
#include <new>

namespace solvane {
namespace {

using checkflow::CheckFlow;
using checkflow::Detached;
using checkflow::ResponseAwaiter;
using Clock = std::chrono::steady_clock;

constexpr qsizetype kBodyCap = 524288;
// A segment gets a smaller cap than a playlist, since probeMedia looks no further than the first
// 4096 bytes.
constexpr qsizetype kSegmentCap = 4096;

// A response status outside 200..299 (0 when there was none).
struct HttpFail {
  int status = 0;
};
// The check's overall limit passed, or a body stopped arriving.
struct CheckTimeout {};

struct Fetched {
  QByteArray bytes;
  QByteArray contentType;  // lower case; empty when absent
  QUrl finalUrl;           // after redirects: the base of relative references

  [[nodiscard]] QString text() const { return playlistText(bytes); }
};

// One per check. checkWithVerdicts holds it through a shared pointer while the functions it awaits
// use references, so it outlives them all.
struct CheckContext {
  std::shared_ptr<HttpClient> client;
  std::chrono::milliseconds requestTimeout;
  std::chrono::milliseconds slowThreshold;
  HttpHeaders headers;
  Clock::time_point start;
  Clock::time_point deadline;
  // Every address fetched and where it led, so a playlist that points back
  // at itself ends the walk.
  QSet<QString> visited;

  [[nodiscard]] std::int64_t elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
  [[nodiscard]] bool wasFetched(const QUrl &url) const { return visited.contains(playlistAddressKey(url)); }
};

// "Accept: */*", then the link's headers; a link header of the same name
// replaces an earlier one.
HttpHeaders requestHeaders(const TextHeaders &link) {
  // A link header "accept" therefore takes the place of this default, in name as well as value,
  // instead of being sent beside it.
  HttpHeaders out{{"Accept", "*/*"}};
  for (const auto &[name, value] : link) {
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    bool replaced = false;
    for (auto &[oldName, oldValue] : out) {
      if (oldName.compare(n, Qt::CaseInsensitive) == 0) {
        oldName = n;
        oldValue = v;
        replaced = true;
      }
    }
    if (!replaced) out.append({n, v});
  }
  return out;
}

std::optional<QUrl> resolveReference(const QUrl &base, const QString &reference) {
  const QUrl ref(reference, QUrl::TolerantMode);
  if (!ref.isValid()) return std::nullopt;
  QUrl out = base.resolved(ref);
  if (!out.isValid()) return std::nullopt;
  return out;
}

CheckFlow<Fetched> fetch(CheckContext &c, QUrl url, qsizetype cap) {
  // Each fetch gets what is left of the check's overall time: with a deadline of 30 s and 12 s
  // gone, the total limit is 18 s. The cast cuts to whole milliseconds, so a remainder under 1 ms
  // counts as none.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - Clock::now());
  if (left.count() <= 0) throw CheckTimeout{};
  HttpRequest request{
      .url = url,
      .headers = c.headers,
      .receiveTimeout = c.requestTimeout,
      .totalTimeout = left,
      .stopAfterBytes = cap,
      // A refused status needs no body: the transfer ends at its first chunk.
      .onChunk = [](int status, QByteArrayView) { return status >= 200 && status < 300; },
  };
  HttpResponse response;
  try {
    response = co_await ResponseAwaiter(c.client->send(std::move(request)));
  } catch (const HttpException &e) {
    // The overall limit, no answer or no next chunk within the request time-out,
    // or chunks slower than the speed floor.
    if (e.kind() == HttpErrorKind::timeout || e.kind() == HttpErrorKind::totalTimeout ||
        e.kind() == HttpErrorKind::tooSlow)
      throw CheckTimeout{};
    throw;
  }
  if (!response.isSuccess()) throw HttpFail{response.status};
  Fetched out;
  out.bytes = std::move(response.body);
  out.contentType = response.header("content-type").toLower();
  out.finalUrl = response.url.isValid() && !response.url.isEmpty() ? response.url : url;
  // Both ends of a redirect are recorded, and only after a successful answer; checkHls asks for
  // them before each further fetch.
  c.visited.insert(playlistAddressKey(url));
  c.visited.insert(playlistAddressKey(out.finalUrl));
  co_return out;
}

CheckResult contentDead(std::int64_t firstFetchMs, QString detail) {
  return {.status = HealthStatus::dead, .ms = firstFetchMs, .detail = std::move(detail)};
}

CheckResult timedResult(const CheckContext &c, std::int64_t firstFetchMs, QString detail,
                        const std::optional<HlsVariant> &reported) {
  // Read at the end so that it covers every fetch of the check; call this after the last one.
  const std::int64_t total = c.elapsedMs();
  CheckResult r{.status = timingVerdict(firstFetchMs, total, c.slowThreshold),
                .ms = total,
                .detail = std::move(detail)};
  if (reported) {
    r.width = reported->width;
    r.height = reported->height;
    r.bandwidth = reported->bandwidth;
  }
  return r;
}

const HlsVariant &tallestVariant(const QList<HlsVariant> &variants) {
  // front needs a non-empty list, and the result refers into it, so the list must outlive it. A
  // missing height or bandwidth counts as 0: of 720, 1080 at 5000000 and 1080 without a bandwidth,
  // the second wins.
  const HlsVariant *best = &variants.front();
  for (const HlsVariant &v : variants) {
    const auto h = v.height.value_or(0), bestH = best->height.value_or(0);
    if (h > bestH || (h == bestH && v.bandwidth.value_or(0) > best->bandwidth.value_or(0))) best = &v;
  }
  return *best;
}

const HlsVariant &cheapestVariant(const QList<HlsVariant> &variants) {
  constexpr std::int64_t kNoBandwidth = 1LL << 40;
  const HlsVariant *best = &variants.front();
  for (const HlsVariant &v : variants) {
    if (v.bandwidth.value_or(kNoBandwidth) < best->bandwidth.value_or(kNoBandwidth)) best = &v;
  }
  return *best;
}

// Walks from a master playlist to a variant, if need be through one nested master, and on to the
// first segment, whose bytes decide. A first answer that lists no variants is taken as the media
// playlist itself.
CheckFlow<CheckResult> checkHls(CheckContext &c, Fetched first, std::int64_t firstFetchMs) {
  const QList<HlsVariant> variants = parseMasterPlaylist(first.text(), first.finalUrl);
  std::optional<HlsVariant> reported;
  Fetched media = std::move(first);
  if (!variants.isEmpty()) {
    // The size and bandwidth reported are those of the tallest variant, while the cheapest one is
    // fetched. A copy is kept here; pick below refers into variants, which lives as long as this
    // frame.
    reported = tallestVariant(variants);
    const HlsVariant &pick = cheapestVariant(variants);
    if (c.wasFetched(pick.uri)) co_return contentDead(firstFetchMs, QStringLiteral("playlist loop"));
    Fetched variant = co_await fetch(c, pick.uri, kBodyCap);
    if (!looksLikeHls(variant.bytes, variant.contentType)) {
      const auto kind = probeMedia(variant.bytes, variant.contentType);
      if (!kind) co_return contentDead(firstFetchMs, QStringLiteral("variant not media"));
      co_return timedResult(c, firstFetchMs, QStringLiteral("variant ") + *kind, reported);
    }
    const QList<HlsVariant> nested = parseMasterPlaylist(variant.text(), variant.finalUrl);
    if (nested.isEmpty()) {
      media = std::move(variant);
    } else {
      if (c.wasFetched(nested.front().uri))
        co_return contentDead(firstFetchMs, QStringLiteral("playlist loop"));
      // Only one nested level is followed: if this answer were a master again, its first address
      // line would be taken as a segment.
      media = co_await fetch(c, nested.front().uri, kBodyCap);
    }
  }
  const std::optional<QUrl> segment = firstSegmentUri(media.text(), media.finalUrl);
  if (!segment) co_return contentDead(firstFetchMs, QStringLiteral("empty playlist"));
  if (c.wasFetched(*segment)) co_return contentDead(firstFetchMs, QStringLiteral("playlist loop"));
  const Fetched bytes = co_await fetch(c, *segment, kSegmentCap);
  // The last argument accepts bytes of no known signature, such as an encrypted segment, provided
  // that they neither look like text nor have a text type.
  const auto kind = probeMedia(bytes.bytes, bytes.contentType, true);
  if (!kind) co_return contentDead(firstFetchMs, QStringLiteral("segment not media"));
  co_return timedResult(c, firstFetchMs, QStringLiteral("hls ") + *kind, reported);
}

CheckFlow<CheckResult> checkContent(CheckContext &c, QUrl url) {
  Fetched first = co_await fetch(c, url, kBodyCap);
  const std::int64_t firstFetchMs = c.elapsedMs();
  if (looksLikeHls(first.bytes, first.contentType))
    co_return co_await checkHls(c, std::move(first), firstFetchMs);
  const auto kind = probeMedia(first.bytes, first.contentType);
  if (!kind) {
    co_return contentDead(firstFetchMs, QStringLiteral("not media (") +
                                            QString::fromLatin1(first.contentType) + QLatin1Char(')'));
  }
  co_return timedResult(c, firstFetchMs, *kind, std::nullopt);
}

CheckResult failureVerdict(HealthStatus status, QString detail) {
  return {.status = status, .detail = std::move(detail)};
}

// The program's own shortage is no verdict on the link.
CheckResult localFailureVerdict(const QString &detail) {
  return {
      .status = HealthStatus::unknown, .detail = QStringLiteral("local: ") + detail, .localFailure = true};
}

// HttpFail and CheckTimeout do not derive from std::exception, so without handlers of their own
// they would reach deliver's last one and lose their verdicts.
CheckFlow<CheckResult> checkWithVerdicts(std::shared_ptr<CheckContext> c, QUrl url) {
  try {
    co_return co_await checkContent(*c, std::move(url));
  } catch (const HttpFail &f) {
    const bool refused = f.status == 403 || f.status == 451;
    co_return failureVerdict(refused ? HealthStatus::geoBlocked : HealthStatus::dead,
                             QStringLiteral("http %1").arg(f.status));
  } catch (const CheckTimeout &) {
    // The time it ran for is kept, so the next scan can start it early.
    CheckResult r = failureVerdict(HealthStatus::dead, QStringLiteral("timeout"));
    r.ms = c->elapsedMs();
    co_return r;
  } catch (const HttpException &e) {
    // A local error gets the unknown status and the localFailure flag, on which HealthScanner
    // tries the address again instead of storing a row.
    if (e.isLocal()) co_return localFailureVerdict(e.message());
    co_return failureVerdict(
        HealthStatus::dead,
        QStringLiteral("transport: %1 %2").arg(QLatin1String(httpErrorKindName(e.kind())), e.message()));
  } catch (const std::bad_alloc &) {
    co_return localFailureVerdict(QStringLiteral("out of memory"));
  } catch (const std::exception &e) {
    co_return failureVerdict(HealthStatus::dead, QString::fromUtf8(e.what()));
  }
}

// Owns the flow and the promise until the end. Every handler leads on to finish, because a future
// that never completes would leave its caller waiting; they catch what checkWithVerdicts lets
// through, such as a type it does not name or a throw from one of its own handlers.
Detached deliver(CheckFlow<CheckResult> flow, QPromise<CheckResult> promise) {
  CheckResult result;
  try {
    result = co_await flow;
  } catch (const std::bad_alloc &) {
    result = localFailureVerdict(QStringLiteral("out of memory"));
  } catch (const std::exception &e) {
    result = failureVerdict(HealthStatus::dead, QString::fromUtf8(e.what()));
  } catch (...) {
    result = failureVerdict(HealthStatus::dead, QStringLiteral("failure"));
  }
  promise.addResult(std::move(result));
  promise.finish();
}

QFuture<CheckResult> readyResult(CheckResult r) { return QtFuture::makeReadyFuture(std::move(r)); }

// Control bytes other than tab, line feed and carriage return: text has none,
// media bytes are full of them.
bool looksLikeText(const QByteArray &bytes) {
  // Only the first 4096 bytes count. Bytes from 0x80 up pass, so UTF-8 text is text; a zero byte
  // is not, and no bytes at all give false.
  const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
  for (qsizetype i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) return false;
  }
  return n > 0;
}

std::optional<std::int64_t> number(const QString &digits) {
  bool ok = false;
  const qint64 v = digits.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

}  // namespace

QString CheckResult::toString() const {
  const auto text = [](const std::optional<std::int64_t> &v) {
    return v ? QString::number(*v) : QStringLiteral("null");
  };
  return QStringLiteral("CheckResult(%1, %2ms, %3x%4, %5)")
      .arg(status.code(), text(ms), text(width), text(height), detail.value_or(QStringLiteral("null")));
}

QString playlistText(const QByteArray &bytes) {
  QByteArrayView body(bytes);
  // With the byte order mark left in, the first line would not begin with '#', and firstSegmentUri
  // would take it for a segment address.
  if (body.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
  return QString::fromLatin1(body);
}

QString playlistAddressKey(const QUrl &url) {
  // /a/../live and /live give the same key. The query stays in, so one path with two queries is
  // two addresses.
  return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

// pending holds the last stream tag until an address line uses it. An address without such a tag
// is skipped, so a media playlist gives an empty list, by which checkHls tells the two kinds
// apart.
QList<HlsVariant> parseMasterPlaylist(const QString &text, const QUrl &base) {
  // The leading [:,] keeps AVERAGE-BANDWIDTH out, where a hyphen stands before the word:
  // AVERAGE-BANDWIDTH=900,BANDWIDTH=1200 gives 1200.
  static const QRegularExpression bandwidthRe(QStringLiteral("[:,]BANDWIDTH=([0-9]+)"));
  static const QRegularExpression resolutionRe(QStringLiteral("RESOLUTION=([0-9]+)x([0-9]+)"));
  QList<HlsVariant> out;
  std::optional<QString> pending;
  for (QStringView raw : QStringView(text).split(u'\n')) {
    const QStringView line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith(u"#EXT-X-STREAM-INF")) {
      pending = line.toString();
      continue;
    }
    if (line.startsWith(u'#')) continue;
    if (pending) {
      HlsVariant v;
      if (const auto m = bandwidthRe.match(*pending); m.hasMatch()) v.bandwidth = number(m.captured(1));
      if (const auto m = resolutionRe.match(*pending); m.hasMatch()) {
        v.width = number(m.captured(1));
        v.height = number(m.captured(2));
      }
      if (const auto uri = resolveReference(base, line.toString())) {
        v.uri = *uri;
        out.append(std::move(v));
      }
    }
    // Reset even when the address did not resolve, so the tag's values cannot pass to the next
    // one.
    pending.reset();
  }
  return out;
}

std::optional<QUrl> firstSegmentUri(const QString &text, const QUrl &base) {
  static const QRegularExpression mapUriRe(QStringLiteral("[:,]URI=\"([^\"]*)\""));
  for (QStringView raw : QStringView(text).split(u'\n')) {
    const QStringView line = raw.trimmed();
    if (line.isEmpty()) continue;
    // A map tag ahead of the first segment wins: its file is fetched in the segment's place. One
    // without a URI is passed over.
    if (line.startsWith(u"#EXT-X-MAP")) {
      const auto m = mapUriRe.match(line);
      if (m.hasMatch()) return resolveReference(base, m.captured(1));
      continue;
    }
    if (line.startsWith(u'#')) continue;
    return resolveReference(base, line.toString());
  }
  return std::nullopt;
}

bool looksLikeHls(const QByteArray &bytes, const QByteArray &contentType) {
  QByteArrayView rest(bytes);
  if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
  while (!rest.isEmpty() && (rest.front() == '\n' || rest.front() == '\r' || rest.front() == ' '))
    rest = rest.sliced(1);
  if (rest.startsWith("#EXTM3U")) return true;
  return contentType.contains("mpegurl");
}

// Signatures in the bytes come before the content type, so a stream sent as text/html is still
// recognised. The result is a label for the detail text, or none when the answer is not media.
std::optional<QString> probeMedia(const QByteArray &bytes, const QByteArray &contentType,
                                  bool allowUnknownBinary) {
  const qsizetype n = bytes.size();
  if (n == 0) return std::nullopt;
  const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  if (at(0) == 0x47 && (n < 189 || at(188) == 0x47)) return QStringLiteral("ts");
  // The bytes may start in mid-packet, so each offset within one packet of 188 bytes is tried: a
  // start 88 bytes into a packet has its sync bytes at 100 and 288. The bound keeps the second
  // read inside the data.
  for (qsizetype i = 1; i <= 187 && i + 188 < n; ++i) {
    if (at(i) == 0x47 && at(i + 188) == 0x47) return QStringLiteral("ts");
  }
  if (n >= 8) {
    const QByteArrayView box = QByteArrayView(bytes).sliced(4, 4);
    for (const char *name : {"ftyp", "styp", "moof", "sidx", "moov", "mdat"}) {
      if (box == QByteArrayView(name)) return QStringLiteral("mp4");
    }
  }
  if (n >= 3 && bytes.startsWith("ID3")) return QStringLiteral("id3");
  if (n >= 2 && at(0) == 0xFF && (at(1) & 0xF0) == 0xF0) return QStringLiteral("aac");
  if (n >= 4 && bytes.startsWith("\x1A\x45\xDF\xA3")) return QStringLiteral("mkv");
  if (n >= 3 && bytes.startsWith("FLV")) return QStringLiteral("flv");
  const QByteArray head = bytes.left(512).toLower();
  if (head.contains("<mpd")) return QStringLiteral("dash");
  // Comes before the type test below: an HTML error page sent as video/mp4 must not pass for
  // media.
  if (contentType.contains("text/html") || head.contains("<html") || head.contains("<!doctype"))
    return std::nullopt;
  if (contentType.startsWith("video/") || contentType.startsWith("audio/"))
    return QString::fromLatin1(contentType);
  // A text answer (an error page in JSON or XML, a playlist) is never taken
  // for an unknown binary stream, whatever its content type says.
  if (allowUnknownBinary && !contentType.startsWith("text/") && !looksLikeText(bytes))
    return QStringLiteral("binary");
  return std::nullopt;
}

HealthStatus timingVerdict(std::int64_t firstFetchMs, std::int64_t totalMs,
                           std::chrono::milliseconds slowThreshold) {
  const std::int64_t slow = slowThreshold.count();
  // With a threshold of 3000 ms, 2500 first and 5500 in total is ok, 2500 and 6500 is slow, and so
  // is 3001 first; exactly 3000 and 6000 is still ok.
  return firstFetchMs > slow || totalMs > 2 * slow ? HealthStatus::slow : HealthStatus::ok;
}

bool isNeverPlayingHost(const QString &host) {
  QString h = host.toLower();
  if (h.endsWith(QLatin1Char('.'))) h.chop(1);
  // Matched on a dot boundary: a host that merely ends with the same letters
  // is another site.
  return h == QLatin1String("youtube.com") || h.endsWith(QLatin1String(".youtube.com")) ||
         h == QLatin1String("youtu.be");
}

StreamChecker::StreamChecker(std::shared_ptr<HttpClient> client, std::chrono::milliseconds requestTimeout,
                             std::chrono::milliseconds slowThreshold)
    : client_(std::move(client)), requestTimeout_(requestTimeout), slowThreshold_(slowThreshold) {}

StreamChecker::StreamChecker(NoClient, std::chrono::milliseconds requestTimeout,
                             std::chrono::milliseconds slowThreshold)
    : requestTimeout_(requestTimeout), slowThreshold_(slowThreshold) {}

QFuture<CheckResult> StreamChecker::check(const QString &url, const TextHeaders &headers) {
  const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    return readyResult(failureVerdict(HealthStatus::unknown, QStringLiteral("scheme")));
  }
  if (isNeverPlayingHost(parsed.host()))
    return readyResult(failureVerdict(HealthStatus::dead, QStringLiteral("youtube")));

  auto context = std::make_shared<CheckContext>();
  context->client = client_ ? client_ : createHttpClient();
  context->requestTimeout = requestTimeout_;
  context->slowThreshold = slowThreshold_;
  context->headers = requestHeaders(headers);
  context->start = Clock::now();
  // One limit for the whole walk, which may take up to four fetches: first answer, variant, nested
  // playlist and segment.
  context->deadline = context->start + 3 * requestTimeout_;

  QPromise<CheckResult> promise;
  promise.start();
  QFuture<CheckResult> future = promise.future();
  deliver(checkWithVerdicts(std::move(context), parsed), std::move(promise));
  return future;
}

}  // namespace solvane
