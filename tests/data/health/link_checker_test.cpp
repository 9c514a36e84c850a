/*
 * Covers the link check from its pure helpers up to whole checks over HTTP. The first tests feed
 * bytes, content types, timings, hosts and playlists straight to the functions that judge them.
 * LinkCheckerTest then sets up routes on a local server and follows a check through redirects,
 * limits and playlists to its status and detail, often counting the requests it took.
 * GeneratedHlsTest does the same with streams that ffmpeg writes into a temporary folder, so it
 * needs ffmpeg on the path.
 */
#include "data/health/link_checker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

// 512 * 1024 bytes, the amount after which a check is expected to stop reading an endless body.
constexpr qsizetype kCap = 524288;

QByteArray tsPackets(int count) {
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    // The filler is not 0x47, so the sync byte set below is the only one in its packet.
    QByteArray packet(188, '\x11');
    packet[0] = 0x47;
    out += packet;
  }
  return out;
}

QByteArray noise(qsizetype size) {
  QByteArray out(size, '\0');
  // Fixed seed: the same bytes every run, none of them a signature.
  QRandomGenerator gen(7);
  // The upper bound is exclusive, so the bytes cover 0 to 255.
  for (auto &b : out) b = static_cast<char>(gen.bounded(256));
  // Fixed values at offsets 0 and 4, where file signatures and MP4 box names begin, keep chance
  // from forming one. The size must be at least 5 for these writes.
  out[0] = '\x01';
  out[4] = 'x';
  return out;
}

// Zero bytes with sync bytes at the given offsets, each of which must be below the size.
QByteArray at(qsizetype size, std::initializer_list<qsizetype> syncAt) {
  QByteArray out(size, '\x00');
  for (qsizetype i : syncAt) out[i] = 0x47;
  return out;
}

TEST(MediaSniffing, Table) {
  // The length is passed because the text starts with zero bytes, where a plain C string would
  // end. The literal is split after \x18 because the f of ftyp is itself a hex digit and would be
  // read as part of the escape.
  QByteArray ftyp(
      "\x00\x00\x00\x18"
      "ftypisom",
      12);
  QByteArray moof(
      "\x00\x00\x00\x18"
      "moof0000",
      12);
  // Sync bytes count when a second one follows 188 bytes on: 5 and 193 match. A run of 100 bytes
  // is too short to hold a second, so one is enough there; in 400 bytes the lone one has a zero at
  // 188 and is refused.
  struct Case {
    const char *name;
    QByteArray bytes;
    QByteArray contentType;
    // Decides only about bytes that no signature and no declared media type explains. The same
    // noise is "binary" with it and nothing without it, and even with it text, or bytes declared
    // as text, are refused.
    bool allowBinary;
    // No value means not media. A declared audio or video type is returned as the kind itself when
    // the bytes show no signature, but it doesn't rescue an empty body.
    std::optional<QString> kind;
  } cases[] = {
      {"empty body", {}, "video/mp2t", true, std::nullopt},
      {"sync bytes at 0 and 188", at(200, {0, 188}), "", false, u"ts"_qs},
      {"short run from a sync byte", at(100, {0}), "", false, u"ts"_qs},
      {"sync bytes at 5 and 193", at(400, {5, 193}), "", false, u"ts"_qs},
      {"lone sync byte", at(400, {0}), "application/octet-stream", false, std::nullopt},
      {"ftyp box", ftyp, "", false, u"mp4"_qs},
      {"moof box", moof, "", false, u"mp4"_qs},
      {"id3 tag", "ID3\x04\x00", "", false, u"id3"_qs},
      {"aac frame", "\xFF\xF1\x50\x80", "", false, u"aac"_qs},
      {"matroska", "\x1A\x45\xDF\xA3\x01", "", false, u"mkv"_qs},
      {"flv", "FLV\x01\x05", "", false, u"flv"_qs},
      {"dash manifest", "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash\">", "application/xml", false,
       u"dash"_qs},
      {"html page", "<!DOCTYPE html><html></html>", "text/html", true, std::nullopt},
      {"html without its type", "<html><body>gone</body></html>", "", true, std::nullopt},
      {"declared video type", noise(64), "video/mp4", false, u"video/mp4"_qs},
      {"declared audio type", noise(64), "audio/aac", false, u"audio/aac"_qs},
      {"unknown binary allowed", noise(4096), "application/octet-stream", true, u"binary"_qs},
      {"unknown binary not allowed", noise(4096), "application/octet-stream", false, std::nullopt},
      {"binary declared as text", noise(4096), "text/plain", true, std::nullopt},
      {"json error as binary type", "{\"error\": \"expired token\"}\n", "application/octet-stream", true,
       std::nullopt},
      {"xml error", "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>", "application/xml",
       true, std::nullopt},
      {"playlist as segment", "#EXTM3U\r\n#EXTINF:4,\r\nseg.ts\r\n", "application/vnd.apple.mpegurl", true,
       std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(probeMedia(c.bytes, c.contentType, c.allowBinary), c.kind) << c.name;
  }
}

TEST(MediaSniffing, HlsDetection) {
  // Either sign is enough: the tag at the start of the text or a playlist content type, whose
  // parameters and body don't matter. A byte-order mark and blank lines may come before the tag, a
  // tab on its own line may not.
  struct Case {
    QByteArray bytes;
    QByteArray contentType;
    bool hls;
  } cases[] = {
      {"#EXTM3U\n", "", true},
      {"\xEF\xBB\xBF\r\n \r\n#EXTM3U\r\n", "", true},
      {"\t#EXTM3U\n", "", false},
      {"#EXTM3", "", false},
      {"garbage", "application/x-mpegurl", true},
      {"garbage", "application/vnd.apple.mpegurl; charset=utf-8", true},
      {tsPackets(2), "video/mp2t", false},
  };
  for (const Case &c : cases) EXPECT_EQ(looksLikeHls(c.bytes, c.contentType), c.hls) << c.bytes.toStdString();
}

TEST(CheckVerdict, SlowThresholds) {
  // Both limits are inclusive. With 3000 ms passed in, a first fetch of 3000 and a total of 6000
  // are still ok; one millisecond more on either side makes the link slow.
  struct Case {
    std::int64_t firstFetch;
    std::int64_t total;
    HealthStatus expected;
  } cases[] = {
      {3000, 6000, HealthStatus::ok},
      {3001, 3001, HealthStatus::slow},
      {1000, 6001, HealthStatus::slow},
      {0, 0, HealthStatus::ok},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(timingVerdict(c.firstFetch, c.total, 3000ms), c.expected) << c.firstFetch << " " << c.total;
  }
}

TEST(CheckVerdict, TextForm) {
  const CheckResult hls{.status = HealthStatus::geoBlocked,
                        .ms = 120,
                        .width = 1920,
                        .height = 1080,
                        .bandwidth = 5000000,
                        .detail = u"hls ts"_qs};
  // The bandwidth is set above but isn't part of the text.
  EXPECT_EQ(hls.toString(), u"CheckResult(geo_blocked, 120ms, 1920x1080, hls ts)"_qs);
  // A value that is absent prints as null with its unit kept, which gives "nullms" and
  // "nullxnull".
  EXPECT_EQ(CheckResult{.status = HealthStatus::dead}.toString(),
            u"CheckResult(dead, nullms, nullxnull, null)"_qs);
}

TEST(CheckVerdict, NeverPlayingHosts) {
  // Subdomains, capitals and the trailing dot of a full host name still match. The match needs a
  // dot before the name, so "notyoutube.com" is free, and the name must end the host, so
  // "youtube.com.example" is too.
  struct Case {
    const char *host;
    bool never;
  } cases[] = {
      {"youtube.com", true},     {"www.youtube.com", true},
      {"m.youtube.com", true},   {"YouTube.COM", true},
      {"youtu.be", true},        {"youtube.com.", true},
      {"notyoutube.com", false}, {"youtube.com.example", false},
      {"myyoutu.be", false},     {"example.com", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isNeverPlayingHost(QString::fromLatin1(c.host)), c.never) << c.host;
}

TEST(MasterPlaylist, Reader) {
  // Relative addresses resolve against this one: "low/index.m3u8" lands under /live/, while
  // "/hd/index.m3u8" starts again at the root of the host.
  const QUrl base(u"http://cdn.example/live/index.m3u8"_qs);
  struct Case {
    const char *name;
    QString text;
    // Expected address, bandwidth, width and height. Only BANDWIDTH fills the second value; an
    // average alone leaves it empty. Attribute names are case-sensitive, and of two attribute
    // lines before an address the later one counts. An address without such a line, like
    // loose.m3u8 or the segments of a media playlist, is no variant.
    QList<HlsVariant> variants;
  } cases[] = {
      {"two variants, CRLF and a byte-order mark",
       QString::fromLatin1(
           "\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\r\n"
           "low/index.m3u8\r\n\r\n#EXT-X-STREAM-INF:RESOLUTION=1920x1080,BANDWIDTH=5000000\r\n"
           "/hd/index.m3u8\r\n"),
       {{QUrl(u"http://cdn.example/live/low/index.m3u8"_qs), 800000, 640, 360},
        {QUrl(u"http://cdn.example/hd/index.m3u8"_qs), 5000000, 1920, 1080}}},
      {"average bandwidth only",
       u"#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=700000,RESOLUTION=640x360\nv.m3u8\n"_qs,
       {{QUrl(u"http://cdn.example/live/v.m3u8"_qs), std::nullopt, 640, 360}}},
      {"both bandwidths",
       u"#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=700000,BANDWIDTH=900000\nhttp://other.example/v.m3u8\n"_qs,
       {{QUrl(u"http://other.example/v.m3u8"_qs), 900000, std::nullopt, std::nullopt}}},
      {"no attributes",
       u"#EXTM3U\n#EXT-X-STREAM-INF:PROGRAM-ID=1\nv.m3u8\n"_qs,
       {{QUrl(u"http://cdn.example/live/v.m3u8"_qs), std::nullopt, std::nullopt, std::nullopt}}},
      {"later attribute line wins",
       u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\n#EXT-X-FOO\nv.m3u8\nloose.m3u8\n"_qs,
       {{QUrl(u"http://cdn.example/live/v.m3u8"_qs), 2, std::nullopt, std::nullopt}}},
      {"media playlist", u"#EXTM3U\n#EXTINF:4,\nseg1.ts\n#EXTINF:4,\nseg2.ts\n"_qs, {}},
      {"lower-case attributes",
       u"#EXTM3U\n#EXT-X-STREAM-INF:bandwidth=5,resolution=2x2\nv.m3u8\n"_qs,
       {{QUrl(u"http://cdn.example/live/v.m3u8"_qs), std::nullopt, std::nullopt, std::nullopt}}},
  };
  for (const Case &c : cases) EXPECT_EQ(parseMasterPlaylist(c.text, base), c.variants) << c.name;
}

TEST(MasterPlaylist, FirstSegment) {
  // The playlist's own address, against which the names in the rows are resolved.
  const QUrl base(u"http://cdn.example/live/media.m3u8"_qs);
  struct Case {
    const char *name;
    QString text;
    // A map ahead of the first segment wins, since it names the section a player needs first. One
    // that comes later or has no quoted address is passed over, and a list of tags alone yields
    // nothing. Spaces around a segment name are cut.
    std::optional<QUrl> segment;
  } cases[] = {
      {"first segment line", u"#EXTM3U\r\n#EXTINF:4,\r\n  seg1.ts  \r\nseg2.ts\r\n"_qs,
       QUrl(u"http://cdn.example/live/seg1.ts"_qs)},
      {"map before the segments",
       u"#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"800@0\"\n#EXTINF:4,\nseg1.m4s\n"_qs,
       QUrl(u"http://cdn.example/live/init.mp4"_qs)},
      {"map after the first segment", u"#EXTM3U\n#EXTINF:4,\nseg1.m4s\n#EXT-X-MAP:URI=\"init.mp4\"\n"_qs,
       QUrl(u"http://cdn.example/live/seg1.m4s"_qs)},
      {"map without a quoted address", u"#EXTM3U\n#EXT-X-MAP:BYTERANGE=\"1@0\"\nseg1.ts\n"_qs,
       QUrl(u"http://cdn.example/live/seg1.ts"_qs)},
      {"tags only", u"#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-ENDLIST\n"_qs, std::nullopt},
      {"read after a byte-order mark", playlistText("\xEF\xBB\xBF#EXTM3U\n#EXTINF:4,\nseg1.ts\n"),
       QUrl(u"http://cdn.example/live/seg1.ts"_qs)},
  };
  for (const Case &c : cases) EXPECT_EQ(firstSegmentUri(c.text, base), c.segment) << c.name;
  // Only one mark at the very start is dropped.
  EXPECT_EQ(playlistText("\xEF\xBB\xBF\xEF\xBB\xBF#"), QString::fromLatin1("\xEF\xBB\xBF#"));
  // After a space the mark is no longer at the start, so its three bytes stay as three Latin-1
  // characters.
  EXPECT_EQ(playlistText(" \xEF\xBB\xBF#"), QString::fromLatin1(" \xEF\xBB\xBF#"));
}

class LinkCheckerTest : public ::testing::Test {
 protected:
  // Runs the event loop until the check has settled, so consecutive calls in a test never overlap
  // and their requests arrive in call order.
  CheckResult check(const QString &path, const TextHeaders &headers = {}) {
    return test::await(checker.check(server.url(path).toString(), headers));
  }
  // For tests that need a checker with other time limits than the fixture's.
  CheckResult check(StreamChecker &other, const QString &path) {
    return test::await(other.check(server.url(path).toString()));
  }
  void route(const QByteArray &path, const QByteArray &body, const QByteArray &type, int status = 200) {
    server.route(path, test::Reply{.status = status, .body = body, .headers = {{"Content-Type", type}}});
  }

  // Declared before the checker and so destroyed after it: the server outlives whatever the
  // checker still has open.
  test::HttpServer server;
  StreamChecker checker;
};

TEST_F(LinkCheckerTest, OtherSchemesAndNeverPlayingHostsMakeNoRequest) {
  // The addresses for other schemes carry the port of the running server, so a connection made by
  // mistake would reach it and be counted.
  const QString port = QString::number(server.port());
  struct Case {
    QString url;
    HealthStatus status;
    const char *detail;
  } cases[] = {
      {u"rtmp://127.0.0.1:"_qs + port + u"/live"_qs, HealthStatus::unknown, "scheme"},
      {u"udp://@127.0.0.1:"_qs + port, HealthStatus::unknown, "scheme"},
      {u"file:///etc/hostname"_qs, HealthStatus::unknown, "scheme"},
      {u"not an address"_qs, HealthStatus::unknown, "scheme"},
      {u"http://[::1"_qs, HealthStatus::unknown, "scheme"},
      {u"https://www.youtube.com/watch?v=x"_qs, HealthStatus::dead, "youtube"},
      {u"  https://youtu.be/x  "_qs, HealthStatus::dead, "youtube"},
  };
  for (const Case &c : cases) {
    // The address goes in as written, without url(). The row with spaces around it must still be
    // recognised by its host.
    const CheckResult r = test::await(checker.check(c.url));
    EXPECT_EQ(r.status, c.status) << c.url.toStdString();
    EXPECT_EQ(r.detail, QString::fromLatin1(c.detail)) << c.url.toStdString();
    // Nothing was fetched, so there is no time to report.
    EXPECT_EQ(r.ms, std::nullopt);
  }
  EXPECT_EQ(server.requestCount(), 0);
}

// Both 403 and 451 count as a block by region, other refusals as dead. A 204 is a success as far
// as HTTP goes and fails only later, on its empty body.
TEST_F(LinkCheckerTest, RefusedStatuses) {
  struct Case {
    int status;
    HealthStatus verdict;
  } cases[] = {{404, HealthStatus::dead},
               {451, HealthStatus::geoBlocked},
               {403, HealthStatus::geoBlocked},
               {500, HealthStatus::dead},
               {204, HealthStatus::dead}};
  for (const Case &c : cases) {
    // A path per status, so the routes of the cases don't replace each other.
    const QByteArray path = "/status/" + QByteArray::number(c.status);
    // A refused answer with a long body is not read to its end.
    route(path, c.status == 204 ? QByteArray() : tsPackets(2000), "video/mp2t", c.status);
    const CheckResult r = check(QString::fromLatin1(path));
    EXPECT_EQ(r.status, c.verdict) << c.status;
    if (c.status != 204) {
      EXPECT_EQ(r.detail, u"http %1"_qs.arg(c.status));
      // A refusal carries no time, unlike a body that was read and judged.
      EXPECT_EQ(r.ms, std::nullopt);
    } else {
      EXPECT_EQ(r.detail, u"not media (video/mp2t)"_qs);  // an empty body is never media
    }
  }
}

TEST_F(LinkCheckerTest, ContentOfTheFirstAnswer) {
  route("/ts", tsPackets(50), "video/mp2t");
  route("/page", "<!DOCTYPE html><html><body>Channel offline</body></html>", "text/html; charset=utf-8");
  route("/empty", "", "video/mp2t");
  // A direct stream has no playlist to announce a resolution, so the height stays empty.
  const CheckResult ts = check(u"/ts"_qs);
  EXPECT_EQ(ts.status, HealthStatus::ok);
  EXPECT_EQ(ts.detail, u"ts"_qs);
  EXPECT_TRUE(ts.ms.has_value());
  EXPECT_EQ(ts.height, std::nullopt);
  const CheckResult page = check(u"/page"_qs);
  EXPECT_EQ(page.status, HealthStatus::dead);
  EXPECT_EQ(page.detail, u"not media (text/html; charset=utf-8)"_qs);
  // The page was read before it was rejected, so a dead verdict has a time here.
  EXPECT_TRUE(page.ms.has_value());
  EXPECT_EQ(check(u"/empty"_qs).detail, u"not media (video/mp2t)"_qs);
}

TEST_F(LinkCheckerTest, SendsAcceptAndTheLinkHeaders) {
  route("/ts", tsPackets(2), "video/mp2t");
  // These headers replace or add to the defaults: the user agent is replaced, while Accept, which
  // isn't given, keeps its default.
  check(u"/ts"_qs, {{u"User-Agent"_qs, u"Box/2.0"_qs}, {u"Referer"_qs, u"http://portal.example/"_qs}});
  // Header names ignore case, so the lower-case name must replace the default Accept.
  check(u"/ts"_qs, {{u"accept"_qs, u"video/*"_qs}});
  const auto seen = server.requestsTo("/ts");
  // Asserted, because the lines below index into the list.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Accept"), "*/*");
  EXPECT_EQ(seen[0].header("User-Agent"), "Box/2.0");
  EXPECT_EQ(seen[0].header("Referer"), "http://portal.example/");
  EXPECT_EQ(seen[1].header("Accept"), "video/*");
  EXPECT_EQ(seen[1].header("User-Agent"), kHttpUserAgent);
}

TEST_F(LinkCheckerTest, Redirects) {
  route("/stream.ts", tsPackets(20), "video/mp2t");
  // Each hop leads to the one below it and the first to the stream, so /hop/8 takes eight
  // redirects and /hop/9 takes nine. Eight is the most that a check follows.
  for (int i = 1; i <= 9; ++i) {
    server.redirect("/hop/" + QByteArray::number(i),
                    i == 1 ? QByteArray("/stream.ts") : "/hop/" + QByteArray::number(i - 1));
  }
  server.redirect("/loop/a", "/loop/b");
  server.redirect("/loop/b", "/loop/a");
  // A redirect out of HTTP ends as dead with a transport error, whereas the same kind of address
  // given directly is unknown with "scheme".
  server.redirect("/elsewhere", "rtmp://127.0.0.1:1935/live");
  const CheckResult eight = check(u"/hop/8"_qs);
  EXPECT_EQ(eight.status, HealthStatus::ok);
  EXPECT_EQ(eight.detail, u"ts"_qs);
  for (const char *path : {"/hop/9", "/loop/a", "/elsewhere"}) {
    const CheckResult r = check(QString::fromLatin1(path));
    EXPECT_EQ(r.status, HealthStatus::dead) << path;
    EXPECT_EQ(r.ms, std::nullopt) << path;
    EXPECT_TRUE(r.detail && r.detail->startsWith(u"transport: "_qs)) << path;
  }
  // The first request and eight redirects make nine requests that alternate between the two
  // addresses, so at most five of them go to /loop/a.
  EXPECT_LE(server.requestsTo("/loop/a").size(), 5u);
}

TEST_F(LinkCheckerTest, EndlessStreamIsCutAtTheCap) {
  const QByteArray chunk = tsPackets(87);  // 16356 bytes
  // The pause between pieces gives the closing of the connection time to reach the server before
  // it sends much more.
  server.route(
      "/live.ts",
      test::Reply{
          .body = chunk, .headers = {{"Content-Type", "video/mp2t"}}, .piecePause = 20ms, .endless = true});
  const CheckResult r = check(u"/live.ts"_qs);
  EXPECT_EQ(r.status, HealthStatus::ok);
  EXPECT_EQ(r.detail, u"ts"_qs);
  // Only when the connection is gone does the count of sent bytes stand still.
  ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));
  EXPECT_GE(server.bodyBytesSent(), kCap);
  // At most one piece beyond the cap. 32 pieces are 523392 bytes, just short of it, so the 33rd
  // crosses it at 539748, below the limit of 540644.
  EXPECT_LE(server.bodyBytesSent(), kCap + chunk.size());
}

TEST_F(LinkCheckerTest, StallsAndTheOverallLimit) {
  // 300 ms without an answer or further data ends a request, and 3000 ms ends the whole check.
  StreamChecker quick(createHttpClient(), 300ms, 3000ms);
  server.route("/stall/head", test::Reply{.body = tsPackets(100), .stallAfter = 0});
  // Three whole packets arrive before the silence. They would do to recognise the stream, yet a
  // body that stalls is still a time-out.
  server.route("/stall/body", test::Reply{.body = tsPackets(100), .stallAfter = 188 * 3});
  // Each chunk comes within the request time-out, but the cap is never reached.
  server.route("/trickle", test::Reply{.body = tsPackets(1), .piecePause = 150ms, .endless = true});
  for (const char *path : {"/stall/head", "/stall/body", "/trickle"}) {
    const CheckResult r = check(quick, QString::fromLatin1(path));
    EXPECT_EQ(r.status, HealthStatus::dead) << path;
    EXPECT_EQ(r.detail, u"timeout"_qs) << path;
    // The smaller limit is the lower bound for all three; the trickle runs until the overall one.
    // At 188 bytes per 150 ms it has sent only about 3760 bytes by then.
    EXPECT_GE(r.ms.value_or(0), 300) << path;  // how long it ran, for the next scan's order
  }
}

TEST_F(LinkCheckerTest, HlsWalks) {
  const QByteArray m3u8 = "application/vnd.apple.mpegurl";
  const QByteArray ts = tsPackets(30);
  route("/seg.ts", ts, "video/mp2t");
  route("/media.m3u8", "#EXTM3U\n#EXTINF:4,\nseg.ts\n", m3u8);
  route("/tags.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n", m3u8);
  // With no bandwidth to compare, the first variant is taken. The second is the taller one and has
  // no route behind it.
  route("/nobw.m3u8",
        "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=640x360\nmedia.m3u8\n#EXT-X-STREAM-INF:RESOLUTION="
        "1280x720\nnone.m3u8\n",
        m3u8);
  // The variant is the stream itself and not a playlist. The text/plain type leaves only the tag
  // in the body to reveal the master.
  route("/direct.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9,RESOLUTION=2x2\nseg.ts\n", "text/plain");
  route("/badvariant.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\npage.html\n", m3u8);
  route("/page.html", "<html>no</html>", "text/html");
  // The longest walk: master, inner master, media playlist and segment.
  route("/nested.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9\ninner.m3u8\n", m3u8);
  route("/inner.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nmedia.m3u8\n", m3u8);
  // A master that names itself as variant, and below it a media playlist that names itself as
  // segment. Both must end as a loop instead of being fetched again and again.
  route("/self.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nself.m3u8\n", m3u8);
  route("/loop.m3u8", "#EXTM3U\n#EXTINF:4,\nloop.m3u8\n", m3u8);
  route("/geo.m3u8", "#EXTM3U\n#EXTINF:4,\ngeo.ts\n", m3u8);
  // The playlist answers but its segment is refused, so the verdict must come from the segment.
  route("/geo.ts", "blocked", "text/plain", 403);
  // The byte-order mark must be tolerated in the master as well as in the playlist it leads to.
  route("/bom-media.m3u8", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:4,\nseg.ts\n", m3u8);
  route("/bom-master.m3u8",
        "\xEF\xBB\xBF#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9,RESOLUTION=4x3\nbom-media.m3u8\n", m3u8);
  struct Case {
    const char *path;
    HealthStatus status;
    const char *detail;
    // The tallest resolution announced by the master, whichever variant was fetched. Without a
    // master, or without RESOLUTION in it, there is none.
    std::optional<std::int64_t> height;
  } cases[] = {
      {"/media.m3u8", HealthStatus::ok, "hls ts", std::nullopt},
      {"/tags.m3u8", HealthStatus::dead, "empty playlist", std::nullopt},
      {"/nobw.m3u8", HealthStatus::ok, "hls ts", 720},  // first variant fetched, tallest reported
      {"/direct.m3u8", HealthStatus::ok, "variant ts", 2},
      {"/badvariant.m3u8", HealthStatus::dead, "variant not media", std::nullopt},
      {"/nested.m3u8", HealthStatus::ok, "hls ts", std::nullopt},
      {"/self.m3u8", HealthStatus::dead, "playlist loop", std::nullopt},
      {"/loop.m3u8", HealthStatus::dead, "playlist loop", std::nullopt},
      {"/geo.m3u8", HealthStatus::geoBlocked, "http 403", std::nullopt},
      {"/bom-media.m3u8", HealthStatus::ok, "hls ts", std::nullopt},
      {"/bom-master.m3u8", HealthStatus::ok, "hls ts", 3},
  };
  for (const Case &c : cases) {
    // Makes the limit on requests below count for one case at a time.
    server.resetCounters();
    const CheckResult r = check(QString::fromLatin1(c.path));
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.detail, QString::fromLatin1(c.detail)) << c.path;
    EXPECT_EQ(r.height, c.height) << c.path;
    // Four is what /nested.m3u8 needs; a walk that tried every variant or went round a loop could
    // exceed it.
    EXPECT_LE(server.requestCount(), 4) << c.path;
  }
  EXPECT_EQ(server.requestsTo("/none.m3u8").size(), 0u);
}

TEST_F(LinkCheckerTest, TextServedAsSegment) {
  // Text is no segment under any declared type, and noise passes only when it isn't declared as
  // text. A playlist in the place of a segment is not followed further.
  struct Case {
    const char *name;
    QByteArray body;
    QByteArray type;
    HealthStatus status;
    const char *detail;
  } cases[] = {
      {"json", "{\"error\":\"token expired\"}", "application/octet-stream", HealthStatus::dead,
       "segment not media"},
      {"xml", "<?xml version=\"1.0\"?><Error/>", "application/xml", HealthStatus::dead, "segment not media"},
      {"playlist", "#EXTM3U\n#EXTINF:4,\nx.ts\n", "application/vnd.apple.mpegurl", HealthStatus::dead,
       "segment not media"},
      {"html", "<!doctype html><p>denied", "text/html", HealthStatus::dead, "segment not media"},
      {"binary as text", noise(4096), "text/plain", HealthStatus::dead, "segment not media"},
      {"encrypted segment", noise(8192), "application/octet-stream", HealthStatus::ok, "hls binary"},
  };
  // The segment line has no extension, so the verdict can't lean on the name.
  route("/list.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:4,\nsegment\n",
        "application/vnd.apple.mpegurl");
  for (const Case &c : cases) {
    // Routed anew in each round under the same path; the playlist stays and leads to the new body.
    route("/segment", c.body, c.type);
    const CheckResult r = check(u"/list.m3u8"_qs);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.detail, QString::fromLatin1(c.detail)) << c.name;
  }
}

// Real HLS made by ffmpeg, reached through a redirect so that relative
// addresses must resolve against the redirect target.
class GeneratedHlsTest : public LinkCheckerTest {
 protected:
  // Runs in the temporary folder, so the relative names in args end up there. A failure is
  // recorded here and the caller must still assert on the result, because ADD_FAILURE doesn't
  // leave the test.
  bool ffmpeg(const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(u"ffmpeg"_qs, QStringList{u"-hide_banner"_qs, u"-loglevel"_qs, u"error"_qs, u"-y"_qs} + args);
    // A program that can't be started also makes the wait return false. Otherwise it gets up to 60
    // seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      ADD_FAILURE() << "ffmpeg failed: " << p.readAllStandardError().toStdString();
      return false;
    }
    return true;
  }
  void serveFolder(const QByteArray &prefix) {
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
      // Whatever is neither a playlist nor a .ts file gets the MP4 type, which covers init.mp4 and
      // the .m4s fragments.
      const QByteArray type = name.endsWith(u".m3u8"_qs) ? "application/vnd.apple.mpegurl"
                              : name.endsWith(u".ts"_qs) ? "video/mp2t"
                                                         : "video/mp4";
      server.serveFile(prefix + name.toLatin1(), dir.file(name), type);
    }
  }
  test::TempDir dir;
};

TEST_F(GeneratedHlsTest, TwoVariantsFetchTheLowestAndReportTheTallest) {
  // The picture is split into 640x360 at 800k as v0 and 320x180 at 200k as v1. The %v in the file
  // names stands for the variant number.
  ASSERT_TRUE(ffmpeg({u"-f"_qs,
                      u"lavfi"_qs,
                      u"-i"_qs,
                      u"testsrc=size=640x360:rate=10"_qs,
                      u"-t"_qs,
                      u"2"_qs,
                      u"-filter_complex"_qs,
                      u"[0:v]split=2[a][b];[b]scale=320:180[c]"_qs,
                      u"-map"_qs,
                      u"[a]"_qs,
                      u"-map"_qs,
                      u"[c]"_qs,
                      u"-c:v"_qs,
                      u"mpeg2video"_qs,
                      u"-b:v:0"_qs,
                      u"800k"_qs,
                      u"-b:v:1"_qs,
                      u"200k"_qs,
                      u"-f"_qs,
                      u"hls"_qs,
                      u"-hls_time"_qs,
                      u"1"_qs,
                      u"-hls_list_size"_qs,
                      u"0"_qs,
                      u"-master_pl_name"_qs,
                      u"master.m3u8"_qs,
                      u"-var_stream_map"_qs,
                      u"v:0 v:1"_qs,
                      u"-hls_segment_filename"_qs,
                      u"v%v_%03d.ts"_qs,
                      u"v%v.m3u8"_qs}));
  // Must follow the ffmpeg run, since it routes the files that are in the folder at that moment.
  serveFolder("/hls/");
  // If names were resolved against /channel, v1.m3u8 would become /v1.m3u8, which has no route;
  // against the target it is /hls/v1.m3u8.
  server.redirect("/channel", "/hls/master.m3u8");
  const CheckResult r = check(u"/channel"_qs);
  EXPECT_EQ(r.status, HealthStatus::ok) << r.toString().toStdString();
  EXPECT_EQ(r.detail, u"hls ts"_qs);
  // The size is that of v0, though only v1 is fetched: the resolution comes from the master and
  // not from the picture.
  EXPECT_EQ(r.width, 640);
  EXPECT_EQ(r.height, 360);
  EXPECT_GT(r.bandwidth.value_or(0), 0);
  EXPECT_EQ(server.requestsTo("/hls/v1.m3u8").size(), 1u);
  EXPECT_EQ(server.requestsTo("/hls/v0.m3u8").size(), 0u);
  // The first segment of the chosen variant, numbered from 000.
  EXPECT_EQ(server.requestsTo("/hls/v1_000.ts").size(), 1u);
}

TEST_F(GeneratedHlsTest, FragmentedMp4FetchesTheInitSection) {
  ASSERT_TRUE(ffmpeg({u"-f"_qs,
                      u"lavfi"_qs,
                      u"-i"_qs,
                      u"testsrc=size=320x180:rate=10"_qs,
                      u"-t"_qs,
                      u"2"_qs,
                      u"-c:v"_qs,
                      u"mpeg4"_qs,
                      u"-f"_qs,
                      u"hls"_qs,
                      u"-hls_time"_qs,
                      u"1"_qs,
                      u"-hls_list_size"_qs,
                      u"0"_qs,
                      u"-hls_segment_type"_qs,
                      u"fmp4"_qs,
                      u"-hls_fmp4_init_filename"_qs,
                      u"init.mp4"_qs,
                      u"-hls_segment_filename"_qs,
                      u"seg_%03d.m4s"_qs,
                      u"media.m3u8"_qs}));
  // The playlist is asked for directly here, with no master and no redirect in between.
  serveFolder("/f/");
  const CheckResult r = check(u"/f/media.m3u8"_qs);
  EXPECT_EQ(r.status, HealthStatus::ok) << r.toString().toStdString();
  // The kind comes from the ftyp box that opens the init section, which the playlist names in a
  // map before its segments.
  EXPECT_EQ(r.detail, u"hls mp4"_qs);
  // Only a master announces a resolution, and the picture itself isn't decoded for one.
  EXPECT_EQ(r.height, std::nullopt);
  EXPECT_EQ(server.requestsTo("/f/init.mp4").size(), 1u);
}

}  // namespace
}  // namespace solvane
