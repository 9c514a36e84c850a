#include "core/stream_links.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

TEST(StreamLinks, OnlyNetworkStreamsAreAllowed) {
  const struct {
    const char *url;
    bool allowed;
  } cases[] = {
      {"http://example.com/live.m3u8", true},
      {"HTTPS://Example.com:8443/a/b.ts?x=1", true},
      {"http://user:pass@example.com/1.ts", true},
      {"http://[::1]:8080/s.ts", true},
      {"udp://@239.0.0.1:1234", true},
      {"udp://@:1234", true},  // a local port of a multicast stream
      {"rtp://239.1.1.1:5000", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"/etc/passwd", false},
      {"C:\\Users\\me\\video.ts", false},
      {"relative/stream.ts", false},
      {"edl://%10%/etc/passwd,0,10", false},
      {"av://lavfi:sine", false},
      {"lavf://http://example.com/a.ts", false},
      {"ffmpeg://http://example.com/a.ts", false},
      {"memory://text", false},
      {"javascript://alert(1)", false},
      {"data:text/plain,hello", false},
      {"tcp://example.com:9000", false},
      {"tls://example.com:9000", false},
      {"rtmp://example.com/live/x", false},
      {"smb://server/share/x.ts", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"http://:80/x", false},
      {"udp://@", false},
      {" http://example.com/a.ts", false},
      {"http://example.com/a.ts\nfile:///etc/passwd", false},
      {"", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isAllowedStreamUrl(QString::fromUtf8(c.url)), c.allowed) << c.url;
  }
}

TEST(StreamLinks, RedactionHidesAccountsQueriesAndTokens) {
  const struct {
    const char *url;
    const char *logged;
  } cases[] = {
      {"http://example.com/news/index.m3u8", "http://example.com/news/index.m3u8"},
      {"http://user:secret@example.com:8080/a.ts", "http://***@example.com:8080/a.ts"},
      {"http://user@example.com/a.ts", "http://***@example.com/a.ts"},
      {"udp://@239.0.0.1:1234", "udp://@239.0.0.1:1234"},
      {"http://example.com/a.m3u8?token=abc123&exp=99", "http://example.com/a.m3u8?token=***&exp=***"},
      {"http://example.com/a.m3u8?abc123", "http://example.com/a.m3u8?***"},
      {"http://example.com/a.m3u8?empty=&x=1#frag", "http://example.com/a.m3u8?empty=&x=***#***"},
      // A fragment is redacted as a query is.
      {"http://example.com/a.m3u8#token=abc123&exp=", "http://example.com/a.m3u8#token=***&exp="},
      {"http://example.com/live/USER/PASSWORD/1.ts#t=x?y=z", "http://example.com/live/***/***/1.ts#t=***"},
      {"http://example.com/a.m3u8#", "http://example.com/a.m3u8#"},
      {"http://example.com:8000/live/USER/PASSWORD/1234.ts", "http://example.com:8000/live/***/***/1234.ts"},
      {"http://example.com/LIVE/USER/PASSWORD/1234.m3u8", "http://example.com/LIVE/***/***/1234.m3u8"},
      {"http://example.com/movie/USER/PASSWORD/77.mkv", "http://example.com/movie/***/***/77.mkv"},
      {"http://example.com/timeshift/USER/PASSWORD/60/2024-01-01:10-00/5.ts",
       "http://example.com/timeshift/***/***/60/2024-01-01:10-00/5.ts"},
      {"http://example.com/USER/PASSWORD/1234", "http://example.com/***/***/1234"},
      {"http://example.com/USER/PASSWORD/1234.ts", "http://example.com/***/***/1234.ts"},
      // Not the account form: a folder, a name and a file.
      {"http://example.com/live/news/index.m3u8", "http://example.com/live/news/index.m3u8"},
      {"http://example.com/hls/news/index.m3u8", "http://example.com/hls/news/index.m3u8"},
      {"http://u:p@example.com:8080/live/a/b/1.ts?token=x",
       "http://***@example.com:8080/live/***/***/1.ts?token=***"},
      {"http://example.com/get.php?username=a&password=b&type=m3u",
       "http://example.com/get.php?username=***&password=***&type=***"},
      {"file:///home/me/rec.ts", "file:///home/me/rec.ts"},
      {"", ""},
  };
  for (const auto &c : cases) {
    const QString logged = redactUrl(QString::fromUtf8(c.url));
    EXPECT_EQ(logged, QString::fromUtf8(c.logged)) << c.url;
    // Redacting twice changes nothing more.
    EXPECT_EQ(redactUrl(logged), logged) << c.url;
  }
}

TEST(StreamLinks, LinksInsideALogLineAreRedacted) {
  const struct {
    const char *line;
    const char *logged;
  } cases[] = {
      {"player error [News] loading failed: (stream: Failed to open "
       "http://u:p@h.tv/live/a/b/1.ts?token=t).",
       "player error [News] loading failed: (stream: Failed to open "
       "http://***@h.tv/live/***/***/1.ts?token=***)."},
      {"two 'https://h/x?k=v' and \"rtp://u:p@h:1\" links",
       "two 'https://h/x?k=***' and \"rtp://***@h:1\" links"},
      {"open http://h/x.m3u8#token=abc. next", "open http://h/x.m3u8#token=***. next"},
      {"no link here: a://", "no link here: a://"},
      {"just text", "just text"},
      {"://h/x?k=v", "://h/x?k=v"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(redactLinks(QString::fromUtf8(c.line)), QString::fromUtf8(c.logged)) << c.line;
  }
}

}  // namespace
}  // namespace solvane
