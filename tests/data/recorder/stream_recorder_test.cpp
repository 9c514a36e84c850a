/*
 * Tests the stream recorder from its parts up to whole recordings: telling playlists and media by
 * their first bytes, reading HLS playlists, shifting timestamps in MP4 and MPEG-TS segments, then
 * recording from a loopback server into a temporary directory. The recording tests compare the
 * server's request list, the bytes in the file and the failure code. Segments come either from
 * ffmpeg, made once and shared, or from filler packets where the picture does not matter. For live
 * playlists a counter in the route handler decides which version a refresh gets.
 */
#include "data/recorder/stream_recorder.h"

#include "support/http_server.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <atomic>
#include <memory>
#include <optional>

namespace solvane {
namespace {

using namespace std::chrono_literals;

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for the end of a recording and turns its outcome into text, so tables can list success as
// "(no failure)" beside the failure codes. Other exceptions pass through and fail the test. A
// caller may hand over a copy of its future, since copies of a QFuture share one state.
QString recordingCode(QFuture<QString> future) {
  try {
    test::await(std::move(future));
  } catch (const RecordingException &e) {
    return e.code();
  }
  return QStringLiteral("(no failure)");
}

// MPEG-TS packets of filler, `size` bytes of them: media to the recorder.
QByteArray tsBytes(qsizetype size) {
  // A null packet: sync byte, PID 0x1FFF and 184 filler bytes make 188. The last one is cut if
  // size is no multiple: 1000 bytes are five packets and 60 bytes of a sixth.
  const QByteArray packet = QByteArray("\x47\x1F\xFF\x10", 4) + QByteArray(184, '\xFF');
  QByteArray out;
  while (out.size() < size) out += packet;
  return out.left(size);
}

// Twelve one-second segments of a test picture, as MPEG-TS and as
// fragmented MP4, made once by ffmpeg.
class Media {
 public:
  // The static local makes the segments at the first call, and later tests of the same process
  // reuse them. ok stays false if ffmpeg is missing or fails, so users assert it before they rely
  // on the files.
  static Media &get() {
    static Media media;
    return media;
  }
  QString ts(int i) const { return dir_.filePath(QStringLiteral("ts/s%1.ts").arg(i)); }
  QString m4s(int i) const { return dir_.filePath(QStringLiteral("mp4/s%1.m4s").arg(i)); }
  QString init() const { return dir_.filePath(QStringLiteral("mp4/init.mp4")); }
  bool ok = false;

 private:
  Media() {
    QDir(dir_.path()).mkpath(QStringLiteral("ts"));
    QDir(dir_.path()).mkpath(QStringLiteral("mp4"));
    // At 10 frames a second, a key frame every 10 frames gives a cut point at each second, which
    // the one-second segment length needs; a list size of 0 keeps all twelve segments in the
    // playlist.
    const QStringList input{"-v",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc=duration=12:size=160x120:rate=10",
                            "-c:v",
                            "libx264",
                            "-g",
                            "10",
                            "-pix_fmt",
                            "yuv420p",
                            "-f",
                            "hls",
                            "-hls_time",
                            "1",
                            "-hls_list_size",
                            "0"};
    ok = QProcess::execute("ffmpeg", input + QStringList{"-hls_segment_filename", dir_.filePath("ts/s%d.ts"),
                                                         dir_.filePath("ts/index.m3u8")}) == 0 &&
         QProcess::execute(
             "ffmpeg", input + QStringList{"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4",
                                           "-hls_segment_filename", dir_.filePath("mp4/s%d.m4s"),
                                           dir_.filePath("mp4/index.m3u8")}) == 0;
  }
  QTemporaryDir dir_;
};

// A media playlist of segments `first` .. `first + count - 1`, named by their numbers.
QByteArray playlist(int first, int count, bool ended, const QByteArray &ext = "ts",
                    const QByteArray &extra = {}) {
  // extra stands before the first segment, where a key or init segment tag applies to all that
  // follow. Segment names are relative: from a playlist at the server's root, number 5 is
  // /seg/5.ts.
  QByteArray text = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                    QByteArray::number(first) + "\n" + extra;
  for (int i = first; i < first + count; ++i)
    text += "#EXTINF:1.0,\nseg/" + QByteArray::number(i) + "." + ext + "\n";
  if (ended) text += "#EXT-X-ENDLIST\n";
  return text;
}

class StreamRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Serves segment n as the file of segment n mod 12.
  void serveSegments(const QByteArray &ext) {
    // Number 107 is served as file 11 and 108 as file 0, so expected bytes are found with the same
    // n % 12. The 600 routes reach past 502, the highest number the tests ask for. A test that
    // wants another answer for a segment sets its route afterwards.
    for (int n = 0; n < 600; ++n) {
      const QString file = ext == "ts" ? Media::get().ts(n % 12) : Media::get().m4s(n % 12);
      server_.serveFile("/seg/" + QByteArray::number(n) + "." + ext, file);
    }
    server_.serveFile("/init.mp4", Media::get().init());
  }
  QStringList segmentRequests() const {
    QStringList out;
    for (const auto &r : server_.requests())
      if (r.path.startsWith("/seg/")) out << QString::fromLatin1(r.path.mid(5));
    return out;
  }
  QString base(const QString &name = QStringLiteral("News 2026-12-19 10-00")) const {
    return dir_.filePath(name);
  }
  // A poll floor of 10 ms lets the recorder refresh live playlists far sooner than their
  // one-second target duration suggests. The timeout is how long a stream may be silent.
  StreamRecorder recorder(std::chrono::milliseconds chunkTimeout = 30s) {
    return StreamRecorder({.minPoll = 10ms, .chunkTimeout = chunkTimeout});
  }

  QTemporaryDir dir_;
  test::HttpServer server_;
};

TEST(LooksLikePlaylist, ByFirstBytesOrContentType) {
  struct Case {
    QByteArray chunk, type;
    bool playlist;
  } cases[] = {
      {"#EXTM3U\n", "", true},
      {"  \r\n#EXTM3U\n", "", true},
      {"\xEF\xBB\xBF#EXTM3U\n", "", true},
      {"\x47\x40\x00\x10", "video/mp2t", false},
      {"hello", "Application/X-MpegURL", true},
      {"hello", "", false},
      {"# made by hand\n\n# for the test\r\n#EXTM3U\n", "text/plain", true},
      {"#EXT-X-VERSION:3\n#EXTM3U\n", "", false},
      {"# a comment with no end", "", false},
  };
  // Blank space, a byte order mark and comment lines may stand before #EXTM3U, but an #EXT tag may
  // not. Without that first line the content type decides, in any letter case, so "hello" counts
  // as a playlist under Application/X-MpegURL and not under an empty type.
  for (const Case &c : cases)
    EXPECT_EQ(looksLikePlaylist(c.chunk, c.type), c.playlist) << c.chunk.toStdString();
}

TEST(LooksLikeMedia, ByTheBytesWhateverTheContentType) {
  struct Case {
    const char *name;
    QByteArray bytes, type;
    bool media;
  } cases[] = {
      {"MPEG-TS", tsBytes(1000), "video/mp2t", true},
      {"MPEG-TS named a playlist", tsBytes(1000), "application/vnd.apple.mpegurl", true},
      {"fragmented MP4", QByteArray("\0\0\0\x18styp", 8) + QByteArray(16, '\0'), "", true},
      {"ADTS", QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + QByteArray(50, '\x21'), "audio/aac", true},
      {"ID3", QByteArray("ID3\x04\0\0\0\0\0\x10", 10), "audio/aac", true},
      {"other binary", QByteArray("\x01\x02\x03\x04", 4), "application/octet-stream", true},
      {"a playlist named media", playlist(0, 2, true), "video/mp2t", false},
      {"a playlist behind a comment", "# note\n" + playlist(0, 2, true), "audio/mpegurl", false},
      {"a page named media", "<html><body>Not found</body></html>", "video/mp2t", false},
      {"an error in JSON", R"({"error":"gone"})", "application/octet-stream", false},
      {"MPEG-TS packets of sync bytes alone", QByteArray(188 * 4, '\x47'), "", true},
      {"MPEG-TS packets from a later byte", "x" + tsBytes(1000), "", true},
      {"text that starts like TS", "Gateway Timeout", "video/mp2t", false},
      {"text with a sync byte in two places only", "G" + QByteArray(187, 'a') + "G" + QByteArray(400, 'b'),
       "", false},
      {"a DASH manifest", "<?xml version=\"1.0\"?>\n<MPD>\x01</MPD>", "application/dash+xml", false},
      {"nothing", "", "video/mp2t", false},
  };
  // The bytes win over the content type in both directions. A sync byte counts when it repeats
  // every 188 bytes: "Gateway Timeout" begins with G, which is 0x47, and text with G at 0 and 188
  // lacks the third at 376, while the packets behind a stray "x" line up from offset 1. Binary
  // data of another kind passes; XML is text even with a control byte inside.
  for (const Case &c : cases) EXPECT_EQ(looksLikeMedia(c.bytes, c.type), c.media) << c.name;
}

TEST(ParseMediaPlaylist, ReadsTagsAndResolvesAddresses) {
  const QUrl base("http://h/live/index.m3u8");
  const MediaPlaylist p = parseMediaPlaylist(
      "#EXTM3U\n#EXT-X-TARGETDURATION:4.5\n#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-KEY:METHOD=NONE\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:4,\n a.m4s \n\n/abs/b.m4s\n#EXT-X-ENDLIST\n",
      base);
  EXPECT_EQ(p.mediaSequence, 7);
  EXPECT_EQ(p.targetDuration, 4500ms);
  EXPECT_TRUE(p.ended);
  EXPECT_FALSE(p.encrypted);
  EXPECT_EQ(p.initSegment, QUrl("http://h/live/init.mp4"));
  EXPECT_EQ(p.segments, (QList<QUrl>{QUrl("http://h/live/a.m4s"), QUrl("http://h/abs/b.m4s")}));
  // durations and discontinuities run parallel to segments. The second address has no #EXTINF of
  // its own, so it gets 0 and does not inherit the 4 before it.
  EXPECT_EQ(p.durations, (QList<double>{4, 0}));
  EXPECT_EQ(p.discontinuities, (QList<bool>{false, false}));

  const MediaPlaylist d = parseMediaPlaylist(
      "#EXTM3U\n#EXT-X-DISCONTINUITY-SEQUENCE:3\n#EXTINF:2.5,title, with comma\na.ts\n"
      "#EXT-X-DISCONTINUITY\n#EXTINF:x,\nb.ts\n#EXTINF:1.001\nc.ts\n",
      base);
  EXPECT_EQ(d.durations, (QList<double>{2.5, 0, 1.001}));
  // #EXT-X-DISCONTINUITY-SEQUENCE shares its beginning with #EXT-X-DISCONTINUITY but must not mark
  // a segment; the real tag marks the next segment alone. Durations are read up to the comma, if
  // there is one, and the unreadable x gives 0.
  EXPECT_EQ(d.discontinuities, (QList<bool>{false, true, false}));

  const MediaPlaylist q = parseMediaPlaylist(
      "#EXT-X-TARGETDURATION:x\n#EXT-X-MEDIA-SEQUENCE:y\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-KEY:METHOD=NONE\n",
      base);
  // Unreadable values fall back to 6 seconds and number 0. The playlist counts as encrypted
  // although METHOD=NONE comes last, because one key with another method is enough.
  EXPECT_EQ(q.targetDuration, 6000ms);
  EXPECT_EQ(q.mediaSequence, 0);
  EXPECT_TRUE(q.encrypted);
}

// Synthetic boxes for the rebaser.
QByteArray be32(std::uint32_t v) {
  QByteArray b(4, 0);
  // Fills from the last byte backwards, so the most significant byte comes first, as MP4 boxes
  // store numbers: 320 becomes 00 00 01 40.
  for (int i = 3; i >= 0; --i, v >>= 8) b[i] = static_cast<char>(v & 0xFF);
  return b;
}
QByteArray be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
QByteArray box(const QByteArray &type, const QByteArray &payload) {
  // The size counts its own four bytes and the type's, so box("free", "abcd") says 12.
  return be32(8 + payload.size()) + type + payload;
}
QByteArray tfhd(std::uint32_t track) { return box("tfhd", be32(0) + be32(track)); }
QByteArray tfdt0(std::uint32_t t) { return box("tfdt", be32(0) + be32(t)); }
// The top byte of the first word is the version; 1 means a 64-bit decode time, 0 a 32-bit one.
QByteArray tfdt1(std::uint64_t t) { return box("tfdt", be32(0x01000000) + be64(t)); }
QByteArray frag(std::uint32_t track, const QByteArray &tfdt) {
  return box("moof", box("traf", tfhd(track) + tfdt));
}
// Flag 0x08 announces a default sample duration, which directly follows the track id as no other
// optional field is present.
QByteArray tfhdDefault(std::uint32_t track, std::uint32_t duration) {
  return box("tfhd", be32(0x08) + be32(track) + be32(duration));
}
// A run with a duration per sample, or `count` samples of the default duration.
QByteArray trun(const QList<std::uint32_t> &durations) {
  QByteArray samples;
  for (std::uint32_t d : durations) samples += be32(d) + be32(100);  // duration, size
  // 0x100 and 0x200 together: every sample carries its duration and its size.
  return box("trun", be32(0x300) + be32(static_cast<std::uint32_t>(durations.size())) + samples);
}
// Flag 0x1 announces a data offset, the last word here. No sample has a duration of its own, so
// the reader must take it from the fragment or from the init segment.
QByteArray trunCount(std::uint32_t count) { return box("trun", be32(0x1) + be32(count) + be32(0)); }
QByteArray initWithDefault(std::uint32_t track, std::uint32_t duration) {
  // The words of trex are version and flags, track, sample description index and default duration,
  // then default size and flags as zeros.
  return box("moov", box("mvex", box("trex", be32(0) + be32(track) + be32(1) + be32(duration) + be64(0))));
}
QByteArray traf(const QByteArray &tfhdBox, std::uint32_t time, const QByteArray &run) {
  return box("traf", tfhdBox + tfdt0(time) + run);
}
// `inner` inside `depth` "moof" boxes, each holding the next.
QByteArray nested(int depth, const QByteArray &inner) {
  QByteArray out;
  const qsizetype total = qsizetype{depth} * 8 + inner.size();
  // Each box counts everything inside it, so sizes fall by 8: two boxes around 10 bytes say 26 and
  // 18.
  for (int i = 0; i < depth; ++i) out += be32(static_cast<std::uint32_t>(total - qsizetype{i} * 8)) + "moof";
  return out + inner;
}

// The first decode time of a track becomes its zero and later ones lose the same amount: with 500
// first, 800 gives 300, and 100, which lies below, gives 0. Boxes keep their length, so sidx is
// renamed to free and not cut out. The bytes "tfdt" inside mdat are data and stay. A box that
// claims 1000 bytes where fewer are left ends the walk, and 131072 nested boxes must not exhaust
// the stack through recursion.
TEST(Fmp4Rebaser, RewritesDecodeTimesPerTrack) {
  struct Case {
    const char *name;
    QList<QByteArray> segments;  // in recording order
    QList<QByteArray> expected;
  } cases[] = {
      {"first time is the base",
       {frag(1, tfdt0(500)), frag(1, tfdt0(800))},
       {frag(1, tfdt0(0)), frag(1, tfdt0(300))}},
      {"tracks keep their own base",
       {frag(1, tfdt0(500)) + frag(2, tfdt0(9000)), frag(2, tfdt0(9100))},
       {frag(1, tfdt0(0)) + frag(2, tfdt0(0)), frag(2, tfdt0(100))}},
      {"below the base is zero",
       {frag(1, tfdt0(500)), frag(1, tfdt0(100))},
       {frag(1, tfdt0(0)), frag(1, tfdt0(0))}},
      {"version 1 keeps 64 bits",
       {frag(1, tfdt1(0x100000000ULL)), frag(1, tfdt1(0x100000005ULL))},
       {frag(1, tfdt1(0)), frag(1, tfdt1(5))}},
      {"sidx renamed, mdat untouched",
       {box("sidx", "abcd") + box("mdat", "tfdt\0\0\0\0") + frag(1, tfdt0(7))},
       {box("free", "abcd") + box("mdat", "tfdt\0\0\0\0") + frag(1, tfdt0(0))}},
      {"size 0 covers the rest",
       {box("moov", {}) + be32(0) + "moof" + box("traf", tfhd(3) + tfdt0(42))},
       {box("moov", {}) + be32(0) + "moof" + box("traf", tfhd(3) + tfdt0(0))}},
      {"size 1 uses 64 bits",
       {be32(1) + "moof" + be64(16 + 8 + 16 + 16) + box("traf", tfhd(1) + tfdt0(9))},
       {be32(1) + "moof" + be64(16 + 8 + 16 + 16) + box("traf", tfhd(1) + tfdt0(0))}},
      {"overlong box ends the walk",
       {frag(1, tfdt0(10)) + be32(1000) + "moof" + box("traf", tfhd(1) + tfdt0(20))},
       {frag(1, tfdt0(0)) + be32(1000) + "moof" + box("traf", tfhd(1) + tfdt0(20))}},
      {"no track id is track 0",
       {box("moof", box("traf", tfdt0(50))), box("moof", box("traf", tfdt0(60)))},
       {box("moof", box("traf", tfdt0(0))), box("moof", box("traf", tfdt0(10)))}},
      {"a box too short for its field leaves the next box alone",
       {box("moof", box("traf", box("tfhd", be32(0)) + box("tfdt", be32(0)) + box("free", "abcd")))},
       {box("moof", box("traf", box("tfhd", be32(0)) + box("tfdt", be32(0)) + box("free", "abcd")))}},
      {"a megabyte of boxes nested in one another",
       {nested(1 << 17, box("traf", tfhd(1) + tfdt0(9)))},
       {nested(1 << 17, box("traf", tfhd(1) + tfdt0(0)))}},
  };
  for (const Case &c : cases) {
    // One rebaser for all segments of a case, since it keeps the base of each track between calls.
    Fmp4Rebaser rebaser;
    for (qsizetype i = 0; i < c.segments.size(); ++i) {
      QByteArray segment = c.segments.at(i);
      rebaser.rebase(segment);
      EXPECT_EQ(segment.toHex(), c.expected.at(i).toHex()) << c.name << " #" << i;
    }
  }
}

// After a discontinuity each track goes on from the end of its last
// fragment: its decode time plus the durations of its samples.
TEST(Fmp4Rebaser, ADiscontinuityContinuesEachTrackFromItsLastFragment) {
  // In the first case the samples last 100 + 100 + 120, so the track ends at 320 and the time 20
  // after the break becomes 320. The next segment has no break and keeps that shift: 120 becomes
  // 420. With default durations the ends are 5 x 40 = 200 and 3 x 1024 = 3072, and two tracks of
  // different length go on from 3000 and 2048, each by itself.
  struct Segment {
    QByteArray in;
    bool discontinuity;
    QByteArray out;
  };
  struct Case {
    const char *name;
    QByteArray init;
    QList<Segment> segments;
  } cases[] = {
      {"durations of the samples",
       {},
       {{box("moof", traf(tfhd(1), 500, trun({100, 100, 120}))), false,
         box("moof", traf(tfhd(1), 0, trun({100, 100, 120})))},
        {box("moof", traf(tfhd(1), 20, trun({100}))), true, box("moof", traf(tfhd(1), 320, trun({100})))},
        {box("moof", traf(tfhd(1), 120, trun({100}))), false, box("moof", traf(tfhd(1), 420, trun({100})))}}},
      {"default duration of the fragment",
       {},
       {{box("moof", traf(tfhdDefault(1, 40), 0, trunCount(5))), false,
         box("moof", traf(tfhdDefault(1, 40), 0, trunCount(5)))},
        {box("moof", traf(tfhdDefault(1, 40), 7, trunCount(5))), true,
         box("moof", traf(tfhdDefault(1, 40), 200, trunCount(5)))}}},
      {"default duration of the track in the init segment",
       initWithDefault(2, 1024),
       {{box("moof", traf(tfhd(2), 9000, trunCount(3))), false, box("moof", traf(tfhd(2), 0, trunCount(3)))},
        {box("moof", traf(tfhd(2), 0, trunCount(3))), true, box("moof", traf(tfhd(2), 3072, trunCount(3)))}}},
      {"tracks of one fragment each keep their own end",
       {},
       {{box("moof", traf(tfhd(1), 3000, trun({3000})) + traf(tfhd(2), 100, trun({1024, 1024}))), false,
         box("moof", traf(tfhd(1), 0, trun({3000})) + traf(tfhd(2), 0, trun({1024, 1024})))},
        {box("moof", traf(tfhd(1), 0, trun({3000})) + traf(tfhd(2), 0, trun({1024}))), true,
         box("moof", traf(tfhd(1), 3000, trun({3000})) + traf(tfhd(2), 2048, trun({1024})))}}},
      {"a discontinuity before the first fragment changes nothing",
       {},
       {{box("moof", traf(tfhd(1), 500, trun({100}))), true, box("moof", traf(tfhd(1), 0, trun({100})))}}},
  };
  for (const Case &c : cases) {
    Fmp4Rebaser rebaser;
    // Called before the segments, because the default duration of a track may stand in the init
    // segment alone. Cases without one pass empty bytes.
    rebaser.readInit(c.init);
    for (qsizetype i = 0; i < c.segments.size(); ++i) {
      QByteArray segment = c.segments.at(i).in;
      rebaser.rebase(segment, c.segments.at(i).discontinuity);
      EXPECT_EQ(segment.toHex(), c.segments.at(i).out.toHex()) << c.name << " #" << i;
    }
  }
}

// One MPEG-TS packet of a PES start: an optional PCR, a PTS and an optional DTS.
QByteArray tsPacket(std::optional<std::uint64_t> pcr, std::uint64_t pts,
                    std::optional<std::uint64_t> dts = {}, int pid = 0x100) {
  // Spreads a 33-bit clock value over five bytes, as PES headers do: three bits beside the
  // four-bit prefix, then two groups of fifteen, each group closed by a marker bit of 1.
  const auto clock = [](std::uint8_t prefix, std::uint64_t v) {
    QByteArray b(5, 0);
    b[0] = static_cast<char>((prefix << 4) | ((v >> 29) & 0x0E) | 1);
    b[1] = static_cast<char>(v >> 22);
    b[2] = static_cast<char>(((v >> 14) & 0xFE) | 1);
    b[3] = static_cast<char>(v >> 7);
    b[4] = static_cast<char>(((v << 1) & 0xFE) | 1);
    return b;
  };
  QByteArray p(3, 0);
  p[0] = '\x47';
  p[1] = static_cast<char>(0x40 | (pid >> 8));
  p[2] = static_cast<char>(pid & 0xFF);
  // With a PCR the packet has an adaptation field of seven bytes: a flag byte, then the 33-bit
  // clock, whose upper 32 bits go first and whose lowest bit is the top bit of the next byte. The
  // 27 MHz extension is zero.
  if (pcr) {
    p += '\x30';
    p += QByteArray("\x07\x10", 2);
    p += be32(static_cast<std::uint32_t>(*pcr >> 1));
    p += static_cast<char>(((*pcr & 1) << 7) | 0x7E);
    p += '\x00';
  } else {
    p += '\x10';
  }
  p += QByteArray("\x00\x00\x01\xE0\x00\x00\x80", 7);
  // The flags say which clocks follow, five bytes each; the prefix of the PTS is 3 when a DTS
  // comes after it and 2 when it stands alone.
  p += static_cast<char>(dts ? 0xC0 : 0x80);
  p += static_cast<char>(dts ? 10 : 5);
  p += clock(dts ? 3 : 2, pts);
  if (dts) p += clock(1, *dts);
  return p + QByteArray(188 - p.size(), '\xFF');
}

// Clocks run at 90,000 ticks a second. In the second case the first segment starts at DTS 126000
// and lasts 2 seconds, so the next should start at 306000; its own DTS is 126000, so its PCR, PTS
// and DTS move by 180000, and the segment after it, which has no break, moves by the same.
TEST(TsRebaser, ADiscontinuityMovesEveryClockToFollowTheSegmentBefore) {
  // A sum past 2^33 starts again at zero: kWrap - 90000 plus 2 seconds gives 90000.
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 33;
  struct Segment {
    QByteArray in;
    // The length of this segment as the caller gives it. With 0 the next break follows the latest
    // timestamp by the step that led to it: 99000 + 9000 = 108000.
    double seconds;
    bool discontinuity;
    QByteArray out;
  };
  struct Case {
    const char *name;
    // If a stream ran on past the duration, the next segment starts where that stream ends: times
    // 60000 and 90000 step by 30000, so it starts at 120000 and not at 90000. The delay is held to
    // a second: a step of 270000 would lead to 540000, but 90000 + 90000 = 180000 is used.
    QList<Segment> segments;
  } cases[] = {
      {"no discontinuity leaves every byte",
       {{tsPacket(126000, 900000), 1, false, tsPacket(126000, 900000)},
        {tsPacket(0, 0), 1, false, tsPacket(0, 0)}}},
      {"the first timestamp follows the one before plus its duration",
       {{tsPacket(126000, 133200, 126000) + tsPacket({}, 136800), 2, false,
         tsPacket(126000, 133200, 126000) + tsPacket({}, 136800)},
        {tsPacket(120000, 133200, 126000) + tsPacket({}, 140000), 1, true,
         tsPacket(300000, 313200, 306000) + tsPacket({}, 320000)},
        {tsPacket({}, 216000), 1, false, tsPacket({}, 396000)}}},
      {"without a duration it follows the latest timestamp",
       {{tsPacket({}, 90000) + tsPacket({}, 99000), 0, false, tsPacket({}, 90000) + tsPacket({}, 99000)},
        {tsPacket({}, 5000), 0, true, tsPacket({}, 108000)}}},
      {"a stream that ran past the duration moves the segment back",
       {{tsPacket({}, 0) + tsPacket({}, 60000, {}, 0x101) + tsPacket({}, 90000, {}, 0x101), 1, false,
         tsPacket({}, 0) + tsPacket({}, 60000, {}, 0x101) + tsPacket({}, 90000, {}, 0x101)},
        {tsPacket({}, 0) + tsPacket({}, 0, {}, 0x101), 1, true,
         tsPacket({}, 120000) + tsPacket({}, 120000, {}, 0x101)}}},
      {"by a second at most",
       {{tsPacket({}, 0) + tsPacket({}, 0, {}, 0x101) + tsPacket({}, 270000, {}, 0x101), 1, false,
         tsPacket({}, 0) + tsPacket({}, 0, {}, 0x101) + tsPacket({}, 270000, {}, 0x101)},
        {tsPacket({}, 0) + tsPacket({}, 0, {}, 0x101), 1, true,
         tsPacket({}, 180000) + tsPacket({}, 180000, {}, 0x101)}}},
      {"clocks wrap at 33 bits",
       {{tsPacket({}, kWrap - 90000), 2, false, tsPacket({}, kWrap - 90000)},
        {tsPacket(1000, 1000), 1, true, tsPacket(90000, 90000)}}},
      {"a byte out of sync is stepped over",
       {{tsPacket({}, 90000), 1, false, tsPacket({}, 90000)},
        {QByteArray("x") + tsPacket({}, 0) + QByteArray(100, '\0'), 1, true,
         QByteArray("x") + tsPacket({}, 180000) + QByteArray(100, '\0')}}},
  };
  for (const Case &c : cases) {
    TsRebaser rebaser;
    for (qsizetype i = 0; i < c.segments.size(); ++i) {
      const Segment &s = c.segments.at(i);
      QByteArray segment = s.in;
      rebaser.rebase(segment, s.seconds, s.discontinuity);
      EXPECT_EQ(segment.toHex(), s.out.toHex()) << c.name << " #" << i;
    }
  }
}

TEST_F(StreamRecorderTest, LiveTsStartsWithTheLastThreeSegmentsThenFollows) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  std::atomic<int> fetches{0};
  server_.route("/live.m3u8", [&](const test::RecordedRequest &) {
    const int n = fetches++;
    // The first answer lists 100 to 109, of which a live recording takes the last three. The
    // second lists 102 to 111 and adds 110 and 111; the third is the same with an end tag, which
    // brings nothing new and ends the recording.
    return test::Reply{.body = n == 0 ? playlist(100, 10, false) : playlist(102, 10, n >= 2)};
  });
  StreamRecorder r = recorder();
  const QString path = test::await(r.record(server_.url("/live.m3u8").toString(), base(), {}));
  EXPECT_EQ(path, base() + ".ts");
  EXPECT_EQ(segmentRequests(), (QStringList{"107.ts", "108.ts", "109.ts", "110.ts", "111.ts"}));
  QByteArray expected;
  for (int n = 107; n <= 111; ++n) expected += readAll(Media::get().ts(n % 12));
  EXPECT_EQ(readAll(path), expected);
  EXPECT_EQ(r.bytes(), expected.size());
}

TEST_F(StreamRecorderTest, ShortOrEndedPlaylistsRecordWhole) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  server_.route("/ended.m3u8", {.body = playlist(5, 4, true)});
  server_.route("/short.m3u8", {.body = playlist(20, 2, true)});
  StreamRecorder r = recorder();
  test::await(r.record(server_.url("/ended.m3u8").toString(), base("a"), {}));
  test::await(r.record(server_.url("/short.m3u8").toString(), base("b"), {}));
  // An ended playlist is taken from its first segment, so four come from the first one and not
  // just the last three. One recorder makes both recordings, one after the other.
  EXPECT_EQ(segmentRequests(), (QStringList{"5.ts", "6.ts", "7.ts", "8.ts", "20.ts", "21.ts"}));
}

TEST_F(StreamRecorderTest, APlaylistBehindAByteOrderMarkRecords) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  server_.route("/bom.m3u8", {.body = "\xEF\xBB\xBF" + playlist(5, 2, true)});
  StreamRecorder r = recorder();
  test::await(r.record(server_.url("/bom.m3u8").toString(), base(), {}));
  EXPECT_EQ(segmentRequests(), (QStringList{"5.ts", "6.ts"}));

  // Behind a comment, as some servers write it: followed, not copied as text.
  server_.route("/comment.m3u8", {.body = "# made by hand\n" + playlist(5, 2, true),
                                  .headers = {{"Content-Type", "text/plain"}}});
  const QString path = test::await(r.record(server_.url("/comment.m3u8").toString(), base("comment"), {}));
  EXPECT_EQ(segmentRequests(), (QStringList{"5.ts", "6.ts", "5.ts", "6.ts"}));
  EXPECT_EQ(readAll(path), readAll(Media::get().ts(5)) + readAll(Media::get().ts(6)));
}

// Masters that lead back to themselves or nest without end, and segments,
// init segments or bodies that are a playlist or a page: the recording fails
// and leaves no file.
TEST_F(StreamRecorderTest, PlaylistsThatNeverReachMediaFailAndLeaveNoFile) {
  const auto master = [](const QByteArray &variant) {
    return test::Reply{.body = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n" + variant + "\n"};
  };
  server_.route("/self.m3u8", master("self.m3u8"));
  server_.route("/a.m3u8", master("/b.m3u8"));
  server_.route("/b.m3u8", master("./x/../a.m3u8"));
  for (int n = 0; n < 20; ++n)
    server_.route("/deep/" + QByteArray::number(n) + ".m3u8", master(QByteArray::number(n + 1) + ".m3u8"));
  server_.route("/playlist-segment.m3u8", {.body = playlist(0, 1, true)});
  server_.route("/seg/0.ts", {.body = playlist(0, 1, true), .headers = {{"Content-Type", "video/mp2t"}}});
  server_.route("/page-segment.m3u8", {.body = "#EXTM3U\n#EXTINF:1,\npage.ts\n#EXT-X-ENDLIST\n"});
  server_.route("/page.ts", {.body = "<html>Not found</html>", .headers = {{"Content-Type", "video/mp2t"}}});
  server_.route("/page-init.m3u8", {.body = playlist(0, 1, true, "m4s", "#EXT-X-MAP:URI=\"/page.ts\"\n")});
  server_.route("/page", {.body = "<html>" + QByteArray(10'000, ' ') + "</html>",
                          .headers = {{"Content-Type", "text/html"}}});
  server_.route("/comment-master", {.body = "# note\n" + master("comment-master").body,
                                    .headers = {{"Content-Type", "application/octet-stream"}}});
  struct Case {
    const char *path;
    const char *code;
  } cases[] = {
      {"/self.m3u8", "playlistLoop"},         {"/a.m3u8", "playlistLoop"},
      {"/deep/0.m3u8", "playlistLoop"},       {"/comment-master", "playlistLoop"},
      {"/playlist-segment.m3u8", "notMedia"}, {"/page-segment.m3u8", "notMedia"},
      {"/page-init.m3u8", "notMedia"},        {"/page", "notMedia"},
  };
  for (const Case &c : cases) {
    StreamRecorder r = recorder();
    EXPECT_EQ(recordingCode(r.record(server_.url(c.path).toString(), base(), {})), c.code) << c.path;
    EXPECT_EQ(r.path(), std::nullopt) << c.path;
    // The first piece of media decides whether a file is made, so a failure before it must leave
    // the directory with nothing in it, not even an empty file.
    EXPECT_TRUE(QDir(dir_.path()).isEmpty()) << c.path;
  }
  // The chain stops by depth, since no address in it repeats: playlists 0 to 4 are fetched and 5
  // is not.
  EXPECT_EQ(server_.requestsTo("/deep/4.m3u8").size(), 1u);
  EXPECT_TRUE(server_.requestsTo("/deep/5.m3u8").empty());
}

// Once media is in the file, a segment that is none is left out like a
// failed one.
TEST_F(StreamRecorderTest, ALaterSegmentThatIsNoMediaIsLeftOut) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  // Replaces the route that serveSegments has set, hence the order. Segment 0 has already been
  // accepted, so this one is dropped, where the same answer in first place would end the recording
  // with notMedia.
  server_.route("/seg/1.ts", {.body = playlist(0, 1, true)});
  server_.route("/ended.m3u8", {.body = playlist(0, 3, true)});
  StreamRecorder r = recorder();
  const QString path = test::await(r.record(server_.url("/ended.m3u8").toString(), base(), {}));
  EXPECT_EQ(readAll(path), readAll(Media::get().ts(0)) + readAll(Media::get().ts(2)));
}

TEST_F(StreamRecorderTest, Fmp4StartsNearZeroAndDecodesCleanly) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("m4s");
  std::atomic<int> fetches{0};
  server_.route("/live.m3u8", [&](const test::RecordedRequest &) {
    const int n = fetches++;
    // Eight, nine and ten segments in turn: the recording starts with 5, 6 and 7 and picks up 8
    // and 9 from the refreshes.
    return test::Reply{.body = playlist(0, 8 + n, n >= 2, "m4s", "#EXT-X-MAP:URI=\"/init.mp4\"\n")};
  });
  StreamRecorder r = recorder();
  const QString path = test::await(r.record(server_.url("/live.m3u8").toString(), base(), {}));
  ASSERT_EQ(path, base() + ".mp4");
  EXPECT_EQ(segmentRequests(), (QStringList{"5.m4s", "6.m4s", "7.m4s", "8.m4s", "9.m4s"}));

  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", path});
  ASSERT_TRUE(probe.waitForFinished());
  // The first segment recorded is from about five seconds into the picture, so a start near zero
  // shows that its times were rebased.
  EXPECT_LT(probe.readAllStandardOutput().trimmed().toDouble(), 0.5);
  QProcess decode;
  decode.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
  ASSERT_TRUE(decode.waitForFinished());
  EXPECT_EQ(decode.exitCode(), 0);
  // ffmpeg can report errors and still exit with 0, so its error output must be empty as well.
  EXPECT_EQ(decode.readAllStandardError(), QByteArray());
}

TEST_F(StreamRecorderTest, MasterPlaylistRecordsTheHighestBandwidth) {
  struct Case {
    QByteArray master;
    QByteArray chosen;
  } cases[] = {
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n#EXT-X-STREAM-INF:RESOLUTION=1x1\nnone.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=2500000\nhigh.m3u8\n",
       "/high.m3u8"},
      {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900\nfirst.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=900\nsecond.m3u8\n",
       "/first.m3u8"},
  };
  for (const QByteArray name : {"/low.m3u8", "/none.m3u8", "/high.m3u8", "/first.m3u8", "/second.m3u8"})
    server_.route(name, {.body = "#EXTM3U\n#EXT-X-ENDLIST\n"});
  int i = 0;
  for (const Case &c : cases) {
    server_.route("/master.m3u8", {.body = c.master, .headers = {{"Content-Type", "text/plain"}}});
    server_.resetCounters();
    StreamRecorder r = recorder();
    test::await(r.record(server_.url("/master.m3u8").toString(), base(QString::number(i++)), {}));
    QStringList fetched;
    for (const auto &req : server_.requests())
      if (req.path != "/master.m3u8") fetched << QString::fromLatin1(req.path);
    // A variant without BANDWIDTH does not win, and of two equal ones the first does; the others
    // are not even fetched.
    EXPECT_EQ(fetched, QStringList{QString::fromLatin1(c.chosen)});
  }
}

TEST_F(StreamRecorderTest, SixFailedRefreshesInARowEndTheRecording) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  for (const int failures : {5, 6}) {
    std::atomic<int> fetches{0};
    server_.route("/live.m3u8", [&, failures](const test::RecordedRequest &) {
      const int n = fetches++;
      if (n == 0) return test::Reply{.body = playlist(0, 1, false)};
      // Answers 1 to failures are errors. After five the next answer is good and ends the playlist
      // with segment 1; a sixth error ends the recording first, which still counts as done and
      // gives its file.
      if (n <= failures) return test::Reply{.status = 500};
      return test::Reply{.body = playlist(0, 2, true)};
    });
    server_.resetCounters();
    StreamRecorder r = recorder();
    const QString path =
        test::await(r.record(server_.url("/live.m3u8").toString(), base(QString::number(failures)), {}));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(segmentRequests(), failures == 5 ? (QStringList{"0.ts", "1.ts"}) : QStringList{"0.ts"})
        << failures;
  }
}

// The end time ends a recording in every step: waiting for the first bytes,
// reading the head, copying, fetching a segment or a playlist, whatever the
// stream sends meanwhile. The recorder's own silence limit (30 s) is far
// beyond the waits here.
TEST_F(StreamRecorderTest, AnEndTimeEndsTheRecordingWhateverTheStreamDoes) {
  const QByteArray media = tsBytes(100'000);
  struct Case {
    const char *name;
    test::Reply reply;
    const char *code;    // "(no failure)" when it gives its file
    // The minimum of 377 is one byte more than the two packets of the lead, and 5001 one more than
    // 5000, so at least one byte of the slow part must be kept when the end time comes.
    qsizetype minBytes;  // in the file at least
  } cases[] = {
      {"silent after its headers", {.body = media, .stallAfter = 0}, "empty", 0},
      {"a byte every 300 ms while the head is read",
       {.body = media, .pieceSize = 1, .piecePause = 300ms, .leadBytes = 376},
       "(no failure)",
       377},
      {"silent after the head", {.body = media, .stallAfter = 5000}, "(no failure)", 5000},
      {"a byte every 300 ms after the head",
       {.body = media, .pieceSize = 1, .piecePause = 300ms, .leadBytes = 5000},
       "(no failure)",
       5001},
  };
  for (const Case &c : cases) {
    server_.route("/stream", c.reply);
    StreamRecorder r = recorder();
    QFuture<QString> done = r.record(server_.url("/stream").toString(), base(c.name), {},
                                     QDateTime::currentDateTime().addSecs(2));
    // 12 seconds lie well after the end time of 2 and well before the silence limit, so a pass
    // proves that the end time did it.
    ASSERT_TRUE(test::waitFor(
        c.name, [&] { return done.isFinished(); }, 12s));
    EXPECT_EQ(recordingCode(done), c.code) << c.name;
    const QFileInfo file(base(c.name) + ".ts");
    EXPECT_EQ(file.exists(), c.minBytes > 0) << c.name;
    EXPECT_GE(file.size(), c.minBytes) << c.name;
    EXPECT_EQ(file.size(), r.bytes()) << c.name;
  }
}

TEST_F(StreamRecorderTest, AnEndTimeCutsAStalledSegmentOrPlaylist) {
  for (int n = 0; n <= 2; ++n)
    server_.route("/seg/" + QByteArray::number(n) + ".ts", {.body = tsBytes(1000)});
  // A segment cut off by the end time is not written in part. Of four listed the last three are
  // taken: 1 and 2 give 2000 bytes and the 100 bytes of 3 are dropped. Of three listed all are
  // taken, 3000 bytes, and then the refresh hangs.
  server_.route("/seg/3.ts", {.body = tsBytes(10'000), .stallAfter = 100});
  struct Case {
    const char *name;
    QByteArray first;  // the playlist's first answer; later ones stall
    qsizetype bytes;
  } cases[] = {
      {"a segment stalls", playlist(0, 4, false), 2000},
      {"the playlist refresh stalls", playlist(0, 3, false), 3000},
  };
  for (const Case &c : cases) {
    std::atomic<int> fetches{0};
    server_.route("/live.m3u8", [&](const test::RecordedRequest &) {
      if (fetches++ == 0) return test::Reply{.body = c.first};
      return test::Reply{.body = c.first, .stallAfter = 10};
    });
    StreamRecorder r = recorder();
    QFuture<QString> done = r.record(server_.url("/live.m3u8").toString(), base(c.name), {},
                                     QDateTime::currentDateTime().addSecs(2));
    ASSERT_TRUE(test::waitFor(
        c.name, [&] { return done.isFinished(); }, 12s));
    EXPECT_EQ(recordingCode(done), "(no failure)") << c.name;
    EXPECT_EQ(QFileInfo(base(c.name) + ".ts").size(), c.bytes) << c.name;
    EXPECT_EQ(r.bytes(), c.bytes) << c.name;
  }
}

TEST_F(StreamRecorderTest, KeyMethodDecidesWhetherToRecord) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  server_.route("/none.m3u8", {.body = playlist(0, 1, true, "ts", "#EXT-X-KEY:METHOD=NONE\n")});
  server_.route("/aes.m3u8", {.body = playlist(0, 1, true, "ts", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n")});
  StreamRecorder r = recorder();
  EXPECT_TRUE(QFile::exists(test::await(r.record(server_.url("/none.m3u8").toString(), base("none"), {}))));
  EXPECT_EQ(recordingCode(r.record(server_.url("/aes.m3u8").toString(), base("aes"), {})), "encrypted");
  EXPECT_FALSE(QFile::exists(base("aes") + ".ts"));
}

TEST_F(StreamRecorderTest, FirstRequestFailuresCreateNoFile) {
  server_.route("/missing", {.status = 404, .body = "no"});
  server_.route("/empty", {.body = {}});
  server_.route("/slow", {.body = "data", .delay = 10s});
  StreamRecorder r = recorder();
  EXPECT_EQ(recordingCode(r.record(server_.url("/missing").toString(), base("a"), {})), "http:404");
  EXPECT_EQ(recordingCode(r.record(server_.url("/empty").toString(), base("b"), {})), "empty");
  EXPECT_EQ(recordingCode(r.record("http://127.0.0.1:1/x", base("c"), {})), "network");
  QFuture<QString> slow = r.record(server_.url("/slow").toString(), base("d"), {});
  // The missing and the empty address account for two requests and port 1 is not this server, so
  // the third is the slow one; stopping earlier could end the recording before its request was
  // sent.
  test::waitUntil([&] { return server_.requestCount() >= 3; });
  r.stop();
  EXPECT_EQ(recordingCode(slow), "network");
  EXPECT_TRUE(QDir(dir_.path()).isEmpty());
}

TEST_F(StreamRecorderTest, DirectCopyEndsOnStallAndOnStop) {
  server_.route("/stall", {.body = tsBytes(100'000), .stallAfter = 5000});
  server_.route("/endless", {.body = tsBytes(10'000), .endless = true});
  StreamRecorder r = recorder(300ms);
  const QString stalled =
      test::await(r.record(server_.url("/stall").toString(), base("stall"), {{"Referer", "r1"}}));
  EXPECT_EQ(readAll(stalled), tsBytes(5000));
  EXPECT_EQ(server_.requestsTo("/stall").at(0).header("Referer"), "r1");

  QFuture<QString> endless = r.record(server_.url("/endless").toString(), base("endless"), {});
  ASSERT_TRUE(test::waitUntil([&] { return r.bytes() > 100'000; }));
  r.stop();
  const QString path = test::await(endless);
  EXPECT_EQ(QFileInfo(path).size(), r.bytes());
}

// A body that ends before the length it announced, or a chunked one without
// its last chunk, was broken off: the recording fails and keeps what came. A
// live stream without a length that ends, and a whole body, are done.
TEST_F(StreamRecorderTest, ADirectCopyBrokenOffFailsAndKeepsWhatCame) {
  const QByteArray part = tsBytes(5000);
  // One chunk with its length in hexadecimal, 1388 for 5000 bytes, and without the zero-length
  // chunk that ends such a body.
  const QByteArray chunk = QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
  struct Case {
    const char *name;
    test::Reply reply;
    const char *code;
  } cases[] = {
      {"short", {.body = part, .headers = {{"Content-Length", "100000"}}, .noLength = true}, "endedEarly"},
      {"chunked",
       {.body = chunk, .headers = {{"Transfer-Encoding", "chunked"}}, .noLength = true},
       "endedEarly"},
      {"live", {.body = part, .noLength = true}, "(no failure)"},
      {"whole", {.body = part}, "(no failure)"},
  };
  for (const Case &c : cases) {
    server_.route("/stream", c.reply);
    StreamRecorder r = recorder();
    EXPECT_EQ(recordingCode(r.record(server_.url("/stream").toString(), base(c.name), {})), c.code) << c.name;
    EXPECT_EQ(r.path(), base(c.name) + ".ts") << c.name;
    EXPECT_EQ(readAll(base(c.name) + ".ts"), part) << c.name;
    EXPECT_EQ(r.bytes(), part.size()) << c.name;
  }
}

// A queue far smaller than the body: the transfer is held back and let go
// again many times, and the file gets every byte in order.
TEST_F(StreamRecorderTest, DirectCopyThroughASmallQueueKeepsEveryByte) {
  QByteArray body(8 << 20, Qt::Uninitialized);
  // The pattern repeats every 251 bytes, which divides no power of two, so a lost, doubled or
  // swapped block of 64 KiB would not match.
  for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  body[0] = '\x47';
  server_.route("/big.ts", {.body = body, .headers = {{"Content-Type", "video/mp2t"}}});
  StreamRecorder r({.minPoll = 10ms, .maxQueuedBytes = 64 * 1024});
  const QString path = test::await(r.record(server_.url("/big.ts").toString(), base(), {}));
  EXPECT_TRUE(readAll(path) == body);
  EXPECT_EQ(r.bytes(), body.size());
}

TEST_F(StreamRecorderTest, AClashingNameKeepsBothFiles) {
  server_.route("/stream", {.body = tsBytes(300)});
  QFile old(base() + ".ts");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old bytes");
  old.close();
  StreamRecorder r = recorder();
  EXPECT_EQ(test::await(r.record(server_.url("/stream").toString(), base(), {})), base() + " (2).ts");
  EXPECT_EQ(test::await(r.record(server_.url("/stream").toString(), base(), {})), base() + " (3).ts");
  EXPECT_EQ(readAll(base() + ".ts"), "old bytes");
  EXPECT_EQ(readAll(base() + " (2).ts"), tsBytes(300));
}

// The write that crosses the limit takes only part of its bytes; the
// failure still names the system's reason.
TEST_F(StreamRecorderTest, AWriteFailureFailsTheRecordingAndKeepsTheFile) {
  server_.route("/endless", {.body = tsBytes(10'000), .endless = true});
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, the write
  // fails with EFBIG instead. Only the soft limit is lowered, so it can be raised again. Both
  // settings hold for the whole process and are put back before the outcome is checked.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  StreamRecorder r = recorder();
  bool failed = false;
  QString message;
  try {
    test::await(r.record(server_.url("/endless").toString(), base(), {}));
  } catch (const RecordingException &e) {
    message = e.message();
  } catch (const Error &e) {
    failed = true;
    message = e.message();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(failed) << message.toStdString();
  EXPECT_TRUE(message.endsWith(QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EFBIG))))
      << message.toStdString();
  EXPECT_TRUE(QFile::exists(base() + ".ts"));
}

// /dev/full takes no byte (ENOSPC), as a full disk.
TEST_F(StreamRecorderTest, AFullDiskFailsTheRecordingAsDiskFull) {
  server_.route("/endless", {.body = tsBytes(10'000), .endless = true});
  server_.route("/ended.m3u8", {.body = playlist(0, 1, true)});
  server_.route("/seg/0.ts", {.body = tsBytes(1000)});
  for (const char *path : {"/endless", "/ended.m3u8"}) {
    // Swaps the file as it is opened, while path() still gives the name the recorder had chosen.
    // The two addresses cover the direct copy and the copy by segments, which must report a full
    // disk alike.
    StreamRecorder r({.openFile = [](QFile &file) {
      file.setFileName(QStringLiteral("/dev/full"));
      return file.open(QIODevice::WriteOnly);
    }});
    EXPECT_EQ(recordingCode(r.record(server_.url(path).toString(), base(), {})), "diskFull") << path;
    EXPECT_EQ(r.path(), base() + ".ts") << path;
  }
}

TEST_F(StreamRecorderTest, RestartedNumberingResynchronises) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  std::atomic<int> fetches{0};
  server_.route("/live.m3u8", [&](const test::RecordedRequest &) {
    const int n = fetches++;
    // The numbers fall from 502 to 0, as when a server starts anew. A recorder that waited for 503
    // would record nothing more; here it takes 0 to 2 from the second answer and 3 from the third,
    // which ends.
    return test::Reply{.body = n == 0 ? playlist(500, 3, false) : playlist(0, 2 + n, n >= 2)};
  });
  StreamRecorder r = recorder();
  test::await(r.record(server_.url("/live.m3u8").toString(), base(), {}));
  EXPECT_EQ(segmentRequests(), (QStringList{"500.ts", "501.ts", "502.ts", "0.ts", "1.ts", "2.ts", "3.ts"}));
}

}  // namespace
}  // namespace solvane

namespace solvane {
namespace {

// A segment beyond the memory cap is given up like a failed one; the
// recording goes on with the next.
TEST_F(StreamRecorderTest, ASegmentPastTheMemoryCapIsSkipped) {
  ASSERT_TRUE(Media::get().ok);
  serveSegments("ts");
  qsizetype largest = 0;
  for (int n = 0; n < 3; ++n) largest = std::max(largest, readAll(Media::get().ts(n)).size());
  // Well-formed packets, four times the largest real segment against a cap of twice it, so size
  // alone is the reason to skip. Measuring the files keeps this true whatever sizes ffmpeg
  // produces.
  server_.route("/seg/1.ts", test::Reply{.body = tsBytes(largest * 4)});
  server_.route("/ended.m3u8", {.body = playlist(0, 3, true)});
  StreamRecorder r({.minPoll = 10ms, .maxSegmentBytes = largest * 2});
  const QString path = test::await(r.record(server_.url("/ended.m3u8").toString(), base(), {}));
  EXPECT_EQ(readAll(path), readAll(Media::get().ts(0)) + readAll(Media::get().ts(2)));
}

}  // namespace
}  // namespace solvane
