/*
 * Checks the M3U reader from raw bytes to finished entries. There are two routes: decodeM3uBytes()
 * followed by M3uParser::parse() on the text, and parseM3uBytes() on the bytes directly; several
 * tests run both and expect the same result. Tag lines collect pending values, and the next
 * address line turns them into one entry, so the order of lines in the test playlists matters. The
 * remaining tests cover the worker, the memory reserved for entries and the independence of an
 * entry's texts.
 */
#include "data/m3u/m3u_parser.h"
#include "support/wait.h"

#include <QUnhandledException>

#include <gtest/gtest.h>

#include <ostream>

using namespace solvane;

// GoogleTest finds PrintTo by argument-dependent lookup, so this one has to stand in QString's
// global namespace and the next in solvane; inside the unnamed namespace they would not be found.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace solvane {
inline void PrintTo(const M3uEntry &e, std::ostream *os) { *os << e.toString().toStdString(); }
}  // namespace solvane

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

// The QByteArray is built up to the first zero byte, so a playlist that contains one cannot go
// through here and needs an explicit length.
M3uPlaylist parseUtf8(const char *s) { return M3uParser::parse(decodeM3uBytes(QByteArray(s))); }

// Gives the message of a format failure, or an empty string when the text parses. An exception of
// another type is not caught and fails the calling test.
QString failureOf(const char *s) {
  try {
    parseUtf8(s);
  } catch (const M3uFormatException &e) {
    return e.message();
  }
  return {};
}

}  // namespace

TEST(M3uDecode, ChoosesEncoding) {
  // The encoding is chosen line by line, by weighing broken bytes against valid multi-byte
  // characters. Four Hebrew letters against one stray FF keep the line UTF-8, with U+FFFD for the
  // stray byte; one letter against one FF makes the line Latin-1. LF, CR LF and a lone CR all end
  // a line, and only the first byte-order mark is dropped.
  struct Case {
    const char *what;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"plain UTF-8", QByteArray("#EXTM3U\nCaf\xC3\xA9"), u8("#EXTM3U\nCaf\xC3\xA9")},
      {"mark dropped", QByteArray("\xEF\xBB\xBFHi"), u"Hi"_qs},
      {"second mark kept", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFHi"), QString(QChar(0xFEFF)) + u"Hi"_qs},
      {"Windows-1252 read as Latin-1", QByteArray("Caf\xE9 T\xE9l\xE9"),
       QString::fromLatin1("Caf\xE9 T\xE9l\xE9")},
      {"Hebrew with a broken byte stays UTF-8", QByteArray("\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 \xFF 2"),
       u8("\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 ") + QChar(0xFFFD) + u" 2"_qs},
      {"one broken byte, one other: Latin-1", QByteArray("\xD7\xA2\xFF"),
       QString::fromLatin1("\xD7\xA2\xFF")},
      {"a Latin-1 line leaves the UTF-8 lines", QByteArray("Caf\xC3\xA9\n\xE9t\xE9\r\nK\xC3\xB6ln\r\xFF"),
       u8("Caf\xC3\xA9\n") + QString::fromLatin1("\xE9t\xE9\r\n") + u8("K\xC3\xB6ln\r") +
           QString::fromLatin1("\xFF")},
      {"empty", QByteArray(), QString()},
  };
  for (const Case &c : cases) EXPECT_EQ(decodeM3uBytes(c.bytes), c.text) << c.what;
}

TEST(M3uParse, Failures) {
  // A header alone makes an empty playlist valid, even after an "<html>" line. Without it, tag
  // lines that lead to no address give "No entries", and other text gives "Not an M3U playlist". A
  // page that opens with markup or "{" is refused even though one of its lines looks like an
  // address.
  struct Case {
    const char *text;
    const char *message;  // null: parses
  } cases[] = {
      {"#EXTM3U\n", nullptr},
      {"#EXTM3U url-tvg=\"a.xml\"\n# comment\n", nullptr},
      {"#EXTINF:-1,One\n#EXTINF:-1,Two\n", "No entries"},
      {"#EXTVLCOPT:http-user-agent=x\n", "No entries"},
      {"just some words\nand more\n", "Not an M3U playlist"},
      {"", "Not an M3U playlist"},
      {"stream.ts\n", "Not an M3U playlist"},
      {"http://a/b.ts\n", nullptr},
      // Error pages served with a success status.
      {"<!DOCTYPE html>\n<html>\nhttp://cdn.example/a.ts\n</html>\n", "Not an M3U playlist"},
      {"  {\"error\": \"quota\",\n\"u\":\n/x/y\n}", "Not an M3U playlist"},
      {"<html>\n#EXTM3U\n", nullptr},
  };
  for (const Case &c : cases) {
    const QString got = failureOf(c.text);
    EXPECT_EQ(got, c.message ? QString::fromLatin1(c.message) : QString()) << c.text;
  }
  const M3uFormatException e(u"No entries"_qs);
  EXPECT_EQ(e.toString(), u"M3uFormatException: No entries"_qs);
  // what() hands out a plain pointer that is read after the call has returned, so the exception
  // object has to keep those bytes.
  EXPECT_STREQ(e.what(), "M3uFormatException: No entries");
}

TEST(M3uParse, EntryFields) {
  // One playlist mixes CR LF, lone CR and LF line ends behind a byte-order mark. The comma inside
  // the quoted tvg-name must not start the title, and the "=" signs and "%20" in the address must
  // come through unchanged.
  const M3uPlaylist p = parseUtf8(
      "\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://g/b.xml\"\r\n"
      "#EXTINF:-1 tvg-id=\"One.uk\" tvg-name=\"One, the first\" tvg-logo=\"http://l/1.png\" "
      "group-title=\"News;World\" tvg-language=\"English\" tvg-country=\"UK\",One  \tHD\r\n"
      "http://s/one.m3u8?token=a=b&c=%20d\r\n"
      "#EXTINF:-1 TVG-ID=a tvg-id=b logo=http://l/2.png,Two, with comma\r"
      "#EXTVLCOPT:http-user-agent=\"Agent 7\"\r"
      "#EXTVLCOPT:http-referrer=http://ref/\r"
      "http://s/two.ts|User-Agent=Foo\r"
      "#EXTINF:-1 tvg-name=\"  \" group-title=\"\" tvg-logo='http://l/3.png',\n"
      "#EXTGRP:Music\n"
      "rtmp://s/live/Channel%20Three.flv\n");
  // The count is asserted, not just expected, because the lines below index into the vector and
  // would read past its end if an entry were missing.
  ASSERT_EQ(p.entries.size(), size_t(3));
  EXPECT_EQ(p.epgUrls, QStringList{u"http://g/b.xml"_qs});

  const M3uEntry &one = p.entries[0];
  EXPECT_EQ(one.name(), u"One HD"_qs);
  EXPECT_EQ(one.url(), u"http://s/one.m3u8?token=a=b&c=%20d"_qs);
  EXPECT_EQ(one.tvgId(), u"One.uk"_qs);
  EXPECT_EQ(one.tvgName(), u"One, the first"_qs);
  EXPECT_EQ(one.logo(), u"http://l/1.png"_qs);
  EXPECT_EQ(one.groupTitle, u"News;World"_qs);
  EXPECT_EQ(one.language, u"English"_qs);
  EXPECT_EQ(one.country, u"UK"_qs);
  EXPECT_FALSE(one.userAgent);
  EXPECT_FALSE(one.catchupType);
  EXPECT_FALSE(one.catchupDays);
  EXPECT_EQ(one.toString(), u"M3uEntry(One HD, http://s/one.m3u8?token=a=b&c=%20d)"_qs);

  // Attribute names ignore case and the first of two wins, so TVG-ID=a beats tvg-id=b. The quotes
  // around the agent are removed. The "|User-Agent=Foo" tail stays part of the address and does
  // not replace "Agent 7".
  const M3uEntry &two = p.entries[1];
  EXPECT_EQ(two.name(), u"Two, with comma"_qs);
  EXPECT_EQ(two.tvgId(), u"a"_qs);
  EXPECT_EQ(two.logo(), u"http://l/2.png"_qs);
  EXPECT_EQ(two.userAgent, u"Agent 7"_qs);
  EXPECT_EQ(two.referrer, u"http://ref/"_qs);
  EXPECT_EQ(two.url(), u"http://s/two.ts|User-Agent=Foo"_qs);
  EXPECT_FALSE(two.groupTitle);

  // With an empty title and a blank tvg-name, the name comes from the last part of the address,
  // unescaped and without ".flv". The empty group-title counts as absent, so the #EXTGRP value is
  // used. The agent and referrer of the second entry must not carry over.
  const M3uEntry &three = p.entries[2];
  EXPECT_EQ(three.name(), u"Channel Three"_qs);
  EXPECT_FALSE(three.tvgName());
  EXPECT_EQ(three.groupTitle, u"Music"_qs);
  EXPECT_EQ(three.logo(), u"http://l/3.png"_qs);
  EXPECT_FALSE(three.userAgent);
  EXPECT_FALSE(three.referrer);
}

TEST(M3uParse, PendingValuesApplyToOneEntry) {
  // Attributes win over tag lines: "Kids" beats #EXTGRP and "Attr" beats #EXTVLCOPT. The address
  // a.ts uses up all pending values, so b.ts has only the name from its address. Later the empty
  // #EXTGRP does not erase "Sport", the second #EXTINF replaces the first, and "Sport" survives
  // both.
  const M3uPlaylist p = parseUtf8(
      "#EXTM3U\n"
      "#EXTINF:-1 group-title=\"Kids\" http-user-agent=\"Attr\",A\n"
      "#EXTVLCOPT:HTTP-USER-AGENT=Opt\n"
      "#EXTGRP:Ignored\n"
      "http://x/a.ts\n"
      "http://x/b.ts\n"
      "#EXTGRP:Sport\n#EXTGRP:\n"
      "#EXTINF:-1,First info\n#EXTINF:-1 tvg-id=\"c\",C\n"
      "udp://@239.0.0.1:1234\n");
  ASSERT_EQ(p.entries.size(), size_t(3));
  EXPECT_EQ(p.entries[0].groupTitle, u"Kids"_qs);
  EXPECT_EQ(p.entries[0].userAgent, u"Attr"_qs);
  EXPECT_EQ(p.entries[1].name(), u"b"_qs);
  EXPECT_FALSE(p.entries[1].groupTitle);
  EXPECT_FALSE(p.entries[1].userAgent);
  EXPECT_EQ(p.entries[2].name(), u"C"_qs);
  EXPECT_EQ(p.entries[2].tvgId(), u"c"_qs);
  EXPECT_EQ(p.entries[2].groupTitle, u"Sport"_qs);
}

TEST(M3uParse, Attributes) {
  // The unclosed quote must not swallow the rest of the line: tvg-name=N and the title T are still
  // found. U+0085 counts as white space and becomes a blank, while U+009B is a control character
  // and is removed. Some literals are split before "B" because a hex escape would otherwise take
  // that letter as another digit.
  struct Case {
    const char *info;   // after "#EXTINF:"
    const char *key;    // which field: id, name, logo, group, title
    const char *value;  // null: absent
  } cases[] = {
      {"-1 tvg-id=\"a=b,c\",T", "id", "a=b,c"},
      {"-1 tvg-id = 'x y' ,T", "id", "x y"},
      {"-1 tvg-id=bare,T", "id", "bare"},
      {"-1 tvg-id=\"  padded  \",T", "id", "padded"},
      {"-1 tvg-id=\"\",T", "id", nullptr},
      {"-1 tvg-id=\"unclosed tvg-name=N,T", "name", "N"},
      {"-1 tvg-id=\"unclosed tvg-name=N,T", "title", "T"},
      {"-1 stray words tvg-logo=http://l/x.png,T", "logo", "http://l/x.png"},
      {"-1 tvg-name=\"News, Live\",Title", "name", "News, Live"},
      {"-1 tvg-name=\"News, Live\",Title", "title", "Title"},
      {"-1 tvg-name=\"Only name\"", "title", "Only name"},
      {"-1 tvg-logo=\"http://l/y.png\" logo=\"http://l/z.png\",T", "logo", "http://l/y.png"},
      {"-1 group-title=\"Kids\" GROUP-TITLE=\"Adults\",T", "group", "Kids"},
      {"-1,   Spaced\t\tTitle  ", "title", "Spaced Title"},
      // A byte-order mark inside the playlist is white space.
      {"-1 tvg-id=\"\xEF\xBB\xBF\",T", "id", nullptr},
      {"-1 tvg-name=\"\xEF\xBB\xBF N \xEF\xBB\xBF\",T", "name", "N"},
      {"-1 tvg-logo=\xEF\xBB\xBF,T", "logo", nullptr},
      {"-1,\xEF\xBB\xBF", "title", "file"},
      {"-1,\xEF\xBB\xBF\xC2\xA0Two\xEF\xBB\xBFWords\xE2\x80\x83", "title", "Two Words"},
      // Two blanks within eight bytes of text and across eight.
      {"-1,abc  defghijk", "title", "abc defghijk"},
      {"-1,abcdefg  hij", "title", "abcdefg hij"},
      // Titles beyond ASCII: kept as they are, or made one blank and rid of controls.
      {"-1,\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 12 \xF0\x9F\x93\xBA", "title",
       "\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 12 \xF0\x9F\x93\xBA"},
      {"-1,\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB  1", "title",
       "\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB 1"},
      {"-1,\xC3\x84\xC2\xA0"
       "B",
       "title", "\xC3\x84 B"},
      {"-1,\xC3\x84\xE2\x80\xAF\xE3\x80\x80"
       "B",
       "title", "\xC3\x84 B"},
      {"-1,\xC3\x84\xC2\x85"
       "B",
       "title", "\xC3\x84 B"},
      {"-1,\xC3\x84\xC2\x9B B", "title", "\xC3\x84 B"},
  };
  for (const Case &c : cases) {
    // The address ends in file.ts, so a title that turns out empty shows up as the name "file".
    const QByteArray text = "#EXTM3U\n#EXTINF:" + QByteArray(c.info) + "\nhttp://h/p/file.ts\n";
    const M3uPlaylist p = M3uParser::parse(QString::fromUtf8(text));
    ASSERT_EQ(p.entries.size(), size_t(1)) << c.info;
    const M3uEntry &e = p.entries[0];
    // A std::string makes the comparisons below go by content; comparing the const char pointers
    // would only compare addresses.
    const std::string k = c.key;
    // Every branch has to give the same type, so the accessors' results are turned into owned
    // optional strings. The name is always present, which is why an empty title cannot be
    // expressed as null in the table.
    std::optional<QString> got = k == "id"      ? ownedText(e.tvgId())
                                 : k == "name"  ? ownedText(e.tvgName())
                                 : k == "logo"  ? ownedText(e.logo())
                                 : k == "group" ? std::optional<QString>(e.groupTitle)
                                                : std::optional<QString>(e.name().toString());
    if (c.value)
      EXPECT_EQ(got, QString::fromUtf8(c.value)) << c.info;
    else
      EXPECT_FALSE(got) << c.info;
  }
}

TEST(M3uParse, AddressesAndNames) {
  // A scheme may have up to eleven characters: "abcdefghijk" passes and "abcdefghijkl" does not,
  // unless the line is already a path by its start. The mathematical letter used below takes four
  // UTF-8 bytes, so eleven of them are 44 bytes and 22 UTF-16 units but still pass. Names lose
  // their query, escapes and extension, though ".hidden" keeps its only dot and the bad escape
  // "%zz" stays. Without a path the host is the name, in lower case and without user or port.
  struct Case {
    const char *line;
    const char *name;  // null: not an entry
    const char *url;   // null: the line itself
  } cases[] = {
      {"http://h/live/Channel%20One.m3u8", "Channel One"},
      {"http://10.0.0.1:8080", "10.0.0.1"},
      {"http://user:pw@Host.example:81/?q=1", "host.example"},
      {"http://h/a/b/?x=1.ts", "b"},
      {"http://h/.hidden", ".hidden"},
      {"http://h/100%25%20sure.ts", "100% sure"},
      {"http://h/50%zz.ts", "50%zz"},
      {"rtmp://h/app/stream", "stream"},
      {"udp://@239.1.1.1:5000", "239.1.1.1"},
      {"/media/tv/news.ts", "news"},
      {"C:\\Videos\\clip.mp4", "clip"},
      {"stream.ts", nullptr},
      {"abcdefghijkl://h/x", nullptr},
      {"abcdefghijk://h/x", "x"},
      {"://h/x", nullptr},
      // A "://" too far in leaves the path rules to decide.
      {"/proxy/stream/http://example.com/a.ts", "a"},
      {"/abcdefghijkl://h/x", "x"},
      {"C:\\proxy\\http://h/b.ts", "b"},
      {"x/abcdefghijkl://h/x", nullptr},
      // Eleven characters of a non-ASCII scheme still count as eleven.
      {"\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80"
       "\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80\xF0\x9D\x90\x80"
       "\xF0\x9D\x90\x80://h/s.ts",
       "s"},
      {"\xEF\xBB\xBF http://h/x.ts", "x", "http://h/x.ts"},
      {"\xEF\xBB\xBF/media/y.ts\xEF\xBB\xBF", "y", "/media/y.ts"},
  };
  for (const Case &c : cases) {
    // The header is needed for the cases that give no entry; without it, a lone "stream.ts" would
    // throw instead of leaving an empty list.
    const QByteArray text = "#EXTM3U\n" + QByteArray(c.line) + "\n";
    const M3uPlaylist p = M3uParser::parse(QString::fromUtf8(text));
    if (!c.name) {
      EXPECT_TRUE(p.entries.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(p.entries.size(), size_t(1)) << c.line;
    EXPECT_EQ(p.entries[0].name(), QString::fromUtf8(c.name)) << c.line;
    EXPECT_EQ(p.entries[0].url(), QString::fromUtf8(c.url ? c.url : c.line)) << c.line;
  }
}

TEST(M3uParse, HeaderLessAddressList) {
  // Without a header, addresses alone are enough. Blank lines are skipped and the blanks around an
  // address are not part of it.
  const M3uPlaylist p = parseUtf8("http://a/one.ts\r\n\r\n  https://b/two.m3u8  \n");
  ASSERT_EQ(p.entries.size(), size_t(2));
  EXPECT_EQ(p.entries[0].name(), u"one"_qs);
  EXPECT_EQ(p.entries[1].url(), u"https://b/two.m3u8"_qs);
}

TEST(M3uParse, LatinOnePlaylist) {
  const QByteArray bytes("#EXTM3U\n#EXTINF:-1,T\xE9l\xE9 Caf\xE9\nhttp://a/b.ts\n");
  const M3uPlaylist p = M3uParser::parse(decodeM3uBytes(bytes));
  ASSERT_EQ(p.entries.size(), size_t(1));
  EXPECT_EQ(p.entries[0].name(), QString::fromLatin1("T\xE9l\xE9 Caf\xE9"));
}

// A few bytes of another encoding garble their own line only.
TEST(M3uParse, EachLineKeepsItsOwnEncoding) {
  const QByteArray bytes(
      "#EXTM3U\n#EXTINF:-1 "
      "group-title=\"\xD7\x97\xD7\x93\xD7\xA9\xD7\x95\xD7\xAA\",\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 1\n"
      "http://a/1.ts\n#EXTINF:-1,T\xE9l\xE9\nhttp://a/"
      "2.ts\n#EXTINF:-1,\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\n"
      "http://a/3.ts\n");
  // Both routes are held to the same expectations, so a change to line decoding in one of them has
  // to be matched in the other.
  for (const M3uPlaylist &p : {parseM3uBytes(bytes), M3uParser::parse(decodeM3uBytes(bytes))}) {
    ASSERT_EQ(p.entries.size(), size_t(3));
    EXPECT_EQ(p.entries[0].name(), u8("\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 1"));
    EXPECT_EQ(p.entries[0].groupTitle, u8("\xD7\x97\xD7\x93\xD7\xA9\xD7\x95\xD7\xAA"));
    EXPECT_EQ(p.entries[1].name(), QString::fromLatin1("T\xE9l\xE9"));
    EXPECT_EQ(p.entries[2].name(), u8("\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB"));
  }
}

// Names hold no control characters (they would reach the screen and the
// log); logos are web addresses only.
TEST(M3uParse, NamesWithoutControlsAndLogosFromTheWeb) {
  // Only the control character goes: ESC leaves "[1m" behind. A title of nothing but controls ends
  // up as the full address, unlike a blank title, which gives the file name. A logo needs http or
  // https and a host, and one with a control character is dropped whole, not repaired. A refused
  // tvg-logo does not fall back to logo. The length 35 is given because the line holds a zero
  // byte, where the plain constructor would stop; it must follow any change to that text.
  struct Case {
    QByteArray info;  // the entry-information line
    const char *name;
    std::optional<const char *> tvgName;
    std::optional<const char *> group;
    std::optional<const char *> logo;
  } cases[] = {
      {QByteArray("#EXTINF:-1,News\x07 \x1B[1mHD"), "News [1mHD", {}, {}, {}},
      {QByteArray("#EXTINF:-1 tvg-name=\"\x01Kan\x7F\" group-title=\"\x02\","), "Kan", "Kan", {}, {}},
      {QByteArray("#EXTINF:-1 group-title=\"Kids\xC2\x9B\",A\x00"
                  "B",
                  35),
       "AB",
       {},
       "Kids",
       {}},
      {QByteArray("#EXTINF:-1,\x01\x02"), "http://a/x.ts", {}, {}, {}},
      {QByteArray("#EXTINF:-1 tvg-logo=\"file:///etc/passwd\",A"), "A", {}, {}, {}},
      {QByteArray("#EXTINF:-1 tvg-logo=\"/home/me/x.png\" logo=\"http://l/y.png\",A"), "A", {}, {}, {}},
      {QByteArray("#EXTINF:-1 tvg-logo=\"http:///x.png\",A"), "A", {}, {}, {}},
      {QByteArray("#EXTINF:-1 tvg-logo=\"data:image/png;base64,AAAA\",A"), "A", {}, {}, {}},
      {QByteArray("#EXTINF:-1 logo=\"HTTPS://u@cdn.example:8443/x.png\",A"),
       "A",
       {},
       {},
       "HTTPS://u@cdn.example:8443/x.png"},
      {QByteArray("#EXTINF:-1 tvg-logo=\"http://cdn.example.org/logos/\x7F"
                  "1.png\",A"),
       "A",
       {},
       {},
       {}},
      {QByteArray("#EXTINF:-1 tvg-logo=\"https://logos.cdn.example.org?id=1\",A"),
       "A",
       {},
       {},
       "https://logos.cdn.example.org?id=1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.info.toStdString());
    const QByteArray bytes = "#EXTM3U\n" + c.info + "\nhttp://a/x.ts\n";
    // The length kept in the QByteArray carries the zero byte through the concatenation, so both
    // routes see it.
    for (const M3uPlaylist &p : {parseM3uBytes(bytes), M3uParser::parse(decodeM3uBytes(bytes))}) {
      ASSERT_EQ(p.entries.size(), size_t(1));
      const M3uEntry &e = p.entries[0];
      EXPECT_EQ(e.name(), u8(c.name));
      EXPECT_EQ(e.tvgName(), c.tvgName ? std::optional(u8(*c.tvgName)) : std::nullopt);
      EXPECT_EQ(e.groupTitle, c.group ? OptText(u8(*c.group)) : OptText());
      EXPECT_EQ(e.logo(), c.logo ? std::optional(u8(*c.logo)) : std::nullopt);
    }
  }
}

// Texts are cut at the cap between characters; a line beyond the line bound,
// and an address beyond the cap, are left out and counted, and take their
// pending values with them.
TEST(M3uParse, LongTextsAreCutAndLongLinesRefused) {
  // The title is ten bytes over the cap. The accented id has as many characters as the cap has
  // bytes, at two bytes each, so it is twice too long and half of its characters remain.
  const QByteArray longTitle(kM3uMaxTextBytes + 10, 'N');
  QByteArray accented;
  for (qsizetype i = 0; i < kM3uMaxTextBytes; ++i) accented += "\xC3\xA9";
  const QByteArray hugeName(kM3uMaxLineBytes + 1, 'H');
  const QByteArray longAddress = "http://a/" + QByteArray(kM3uMaxTextBytes, 'p');
  // The first information line holds more than three times the text cap and must still fit the
  // line bound; if the two constants move closer together, it would be refused as well and the
  // counts below would change.
  const QByteArray bytes =
      "#EXTM3U\n#EXTINF:-1 tvg-id=\"" + accented + "\"," + longTitle + " \nhttp://a/1.ts\n" + "#EXTINF:-1," +
      hugeName + "\nhttp://a/2.ts\n" + "#EXTINF:-1,Lost\n" + longAddress +
      "\nhttp://a/3.ts\n#EXTGRP:" + QByteArray(kM3uMaxTextBytes - 1, 'g') + " \xC3\xA9\nhttp://a/4.ts\n";
  for (const M3uPlaylist &p : {parseM3uBytes(bytes), M3uParser::parse(decodeM3uBytes(bytes))}) {
    // The two are the line with hugeName and the address that is nine bytes over the cap. The
    // shortened title, id and group are not counted.
    EXPECT_EQ(p.refusedLines, 2);
    ASSERT_EQ(p.entries.size(), size_t(4));
    EXPECT_EQ(p.entries[0].name(), QString(kM3uMaxTextBytes, u'N'));
    EXPECT_EQ(p.entries[0].tvgId(), QString(kM3uMaxTextBytes / 2, QChar(0xE9)));
    EXPECT_EQ(p.entries[1].name(), u"2"_qs) << "the refused title is not the next entry's";
    EXPECT_EQ(p.entries[2].name(), u"3"_qs) << "the refused address took its title with it";
    // The group is cap minus one letters, then a blank, then a two-byte character. The cut falls
    // right after the blank, which is then trimmed off, leaving cap minus one letters.
    EXPECT_EQ(p.entries[3].groupTitle, QString(kM3uMaxTextBytes - 1, u'g'))
        << "cut before the character, trimmed";
  }
}

TEST(M3uParse, CatchUp) {
  // Header values are defaults that an entry can override: timeshift=5 turns flussonic with 3 days
  // into shift with 5. A source alone implies the type "default", and days fall back to 1. An
  // unreadable catchup-days also gives 1 and does not go on to tvg-rec=4. Neither tvg-rec nor
  // tvg-shift turns catch-up on by itself.
  struct Case {
    const char *header;
    const char *attrs;
    const char *type;  // null: absent
    // Only compared when a type is expected; the 0 in the other rows is a filler, as those entries
    // must have no days at all.
    std::int64_t days;
    const char *source;
  } cases[] = {
      {"catchup=flussonic catchup-days=3", "", "flussonic", 3, nullptr},
      {"catchup=flussonic catchup-days=3", "timeshift=5", "shift", 5, nullptr},
      {"", "timeshift=5", "shift", 5, nullptr},
      {"", "catchup-source=\"http://c/{utc}\"", "default", 1, "http://c/{utc}"},
      {"", "catchup=XC", "xc", 1, nullptr},
      {"", "catchup-type=Append catchup-days=x", "append", 1, nullptr},
      {"", "catchup=shift catchup-days=bad tvg-rec=4", "shift", 1, nullptr},
      {"", "tvg-rec=7", nullptr, 0, nullptr},
      {"", "timeshift=abc", nullptr, 0, nullptr},
      {"catchup-type=default tvg-rec=2 catchup-source=\"?a={s}\"", "", "default", 2, "?a={s}"},
      {"catchup-days=2", "catchup-source=x", "default", 2, "x"},
      {"tvg-shift=2 catchup=\"\"", "tvg-shift=-1", nullptr, 0, nullptr},
  };
  for (const Case &c : cases) {
    const QByteArray text =
        "#EXTM3U " + QByteArray(c.header) + "\n#EXTINF:-1 " + QByteArray(c.attrs) + ",N\nhttp://a/b\n";
    const M3uPlaylist p = M3uParser::parse(QString::fromUtf8(text));
    ASSERT_EQ(p.entries.size(), size_t(1));
    const M3uEntry &e = p.entries[0];
    const QString where = QString::fromUtf8(text);
    if (c.type) {
      EXPECT_EQ(e.catchupType, QString::fromUtf8(c.type)) << where.toStdString();
      EXPECT_EQ(e.catchupDays, c.days) << where.toStdString();
    } else {
      EXPECT_FALSE(e.catchupType) << where.toStdString();
      EXPECT_FALSE(e.catchupDays) << where.toStdString();
    }
    if (c.source)
      EXPECT_EQ(e.catchupSource, QString::fromUtf8(c.source)) << where.toStdString();
    else
      EXPECT_FALSE(e.catchupSource) << where.toStdString();
  }
}

TEST(M3uParse, HeaderDefaultsLastUntilNextHeader) {
  // The second header clears the catch-up defaults, but guide addresses add up over both headers.
  // " a.xml , b.xml," gives two trimmed addresses and no empty third; the next header then adds
  // only c.xml, since duplicates are dropped and the first order is kept.
  const M3uPlaylist p = parseUtf8(
      "#EXTM3U catchup=append catchup-days=2 url-tvg=\" a.xml , b.xml,\"\n"
      "http://a/1\n"
      "#EXTM3U x-tvg-url=\"b.xml,c.xml\" tvg-url=a.xml\n"
      "http://a/2\n");
  ASSERT_EQ(p.entries.size(), size_t(2));
  EXPECT_EQ(p.entries[0].catchupType, u"append"_qs);
  EXPECT_FALSE(p.entries[1].catchupType);
  EXPECT_EQ(p.epgUrls, (QStringList{u"a.xml"_qs, u"b.xml"_qs, u"c.xml"_qs}));
}

TEST(M3uParse, OneIdWithSeveralAddresses) {
  // A shared tvg-id does not merge entries: each address stays an entry of its own.
  const M3uPlaylist p = parseUtf8(
      "#EXTM3U\n"
      "#EXTINF:-1 tvg-id=\"kan11.il\",Kan 11\nhttp://a/kan.m3u8\n"
      "#EXTINF:-1 tvg-id=\"kan11.il\",Kan 11 HD\nhttp://b/kan.m3u8\n");
  ASSERT_EQ(p.entries.size(), size_t(2));
  EXPECT_EQ(p.entries[0].tvgId(), p.entries[1].tvgId());
  EXPECT_NE(p.entries[0].url(), p.entries[1].url());
}

TEST(M3uParse, TagPrefixCaseAndUnicodeUpperCase) {
  // "ı" (dotless i) upper-cases to "I", so this is an entry line.
  const M3uPlaylist p = M3uParser::parse(u8("#extm3u\n#EXT\xC4\xB1NF:-1,Named\nhttp://a/x\n"));
  // The dotless i is two bytes in UTF-8 where "I" is one, so a test that folds only ASCII, or
  // assumes a fixed byte length for the tag, would miss this line.
  ASSERT_EQ(p.entries.size(), size_t(1));
  EXPECT_EQ(p.entries[0].name(), u"Named"_qs);
}

TEST(M3uWorker, HandsBackPlaylistOrTheSameError) {
  QFuture<M3uPlaylist> ok = parseM3uBytesInIsolate(QByteArray("#EXTM3U\nhttp://a/b.ts\n"));
  EXPECT_EQ(ok.result().entries.size(), size_t(1));

  // The parser throws on a worker thread, so the error has to travel through the future and arrive
  // as its own type. Anything else, such as a QUnhandledException, passes the catch below and
  // fails the test.
  QFuture<M3uPlaylist> bad = parseM3uBytesInIsolate(QByteArray("hello"));
  try {
    test::awaitBlocking(bad);
    FAIL() << "expected an error";
  } catch (const M3uFormatException &e) {
    EXPECT_EQ(e.message(), u"Not an M3U playlist"_qs);
  }
}

TEST(M3uParse, BytesReadAsTheirDecodedText) {
  // The decoded text serves as the reference for the byte route. The inputs gather what differs
  // between the two: A0 as a Latin-1 blank, blanks of several bytes, marks in the middle of a
  // line, and broken bytes. The stray 80 counts as one character, which makes twelve before "://",
  // one more than a scheme may have.
  const QByteArray inputs[] = {
      QByteArray("#EXTM3U\n#EXTINF:-1 tvg-name=\"Caf\xE9\xA0\" group-title=\"T\xE9l\xE9\",\xA0"
                 "Caf\xE9  Noir\xA0\nhttp://a/b.ts\n"),
      QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 "
                 "tvg-id=\"\xD7\xA2.il\",\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5\xC2\xA0\xFF "
                 "1\r\nhttp://a/\xD7\xA2.ts\r\n"),
      QByteArray("#EXTM3U\n#EXTINF:-1 tvg-name=\"\xE2\x80\x83X\xE3\x80\x80\",\nhttp://a/\xE2\x80\x83y.ts\n"),
      QByteArray("http://a/one.ts\rhttp://a/two.ts\r\n"),
      // Lenient UTF-8: stray bytes before "://" are characters of the text.
      QByteArray("#EXTM3U\n#EXTINF:-1,\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 "
                 "\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5\nhttp://a/b.ts\n"
                 "\x80"
                 "abcdefghijk://h/x.ts\n\xE2\x82"
                 "abcdefghij://h/y.ts\n\xBF\xBF://h/z.ts\n"),
      QByteArray("#EXTM3U\n#EXTINF:-1 tvg-name=\"\xEF\xBB\xBF\",\xD7\xA2\xD7\xA8\xD7\x95\xFF\n"
                 "#EXTVLCOPT:http-user-agent=\"\xEF\xBB\xBFUA\"\n\xEF\xBB\xBF\xFF http://a/b.ts\n"),
  };
  for (const QByteArray &bytes : inputs) {
    const M3uPlaylist fromText = M3uParser::parse(decodeM3uBytes(bytes));
    const M3uPlaylist fromBytes = parseM3uBytes(bytes);
    EXPECT_EQ(fromBytes.entries, fromText.entries) << bytes.toStdString();
    EXPECT_EQ(fromBytes.epgUrls, fromText.epgUrls);
    // Guards the next line, and also the comparison above, which two empty lists would pass.
    ASSERT_FALSE(fromBytes.entries.empty());
    // simplified() changes nothing in a text that is already trimmed and has single blanks, so
    // equality shows that the name was tidied.
    EXPECT_EQ(fromBytes.entries[0].name(), fromBytes.entries[0].name().toString().simplified());
  }
}

// The texts of an entry may share storage; changing one leaves the others.
// The entry list is sized from the address lines up front: a large playlist
// of short entries never grows it (the old and the new block at once), and
// lines that hold no address reserve next to nothing.
TEST(M3uParse, ReservesOneEntryPerAddressLine) {
  struct Case {
    const char *name;
    QByteArray text;
    std::size_t entries;
  };
  QByteArray shortEntries = "#EXTM3U\n";
  // Entries this short are the hard case for an estimate based on average line length, as a given
  // number of bytes holds very many of them.
  for (int i = 0; i < 20000; ++i)
    shortEntries += "#EXTINF:-1,C" + QByteArray::number(i) + "\nhttp://h/" + QByteArray::number(i) + "\n";
  // Counting line breaks instead of addresses would reserve room for some 400000 entries here, for
  // a single real one.
  QByteArray blankLines = "#EXTM3U\n" + QByteArray(400000, '\n') + "#EXTINF:-1,A\nhttp://h/a\n";
  const Case cases[] = {{"short entries beyond the sample", shortEntries, 20000},
                        {"blank lines", blankLines, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const M3uPlaylist p = parseM3uBytes(c.text);
    ASSERT_EQ(p.entries.size(), c.entries);
    // Allows a tenth more plus 16: 22016 places for 20000 entries, and 17 for one. A vector grown
    // by doubling from one element would end at 32768 and fail.
    EXPECT_LE(p.entries.capacity(), c.entries + c.entries / 10 + 16);
  }
}

TEST(M3uParse, EntryTextsChangeIndependently) {
  M3uEntry e =
      parseUtf8(
          "#EXTM3U\n#EXTINF:-1 tvg-id=\"a.b\" tvg-name=\"N\" tvg-logo=\"http://l/x.png\",T\nhttp://s/x.ts\n")
          .entries.at(0);
  // The copy is taken before any change, so it shows whether a setter writes into storage that
  // both entries still use.
  const M3uEntry copy = e;
  // The new value is built from the old one, so the old text must be read into a string of its own
  // before the setter replaces it.
  e.setUrl(e.url().toString() + u"?more"_qs);
  e.setName(u"Z");
  e.setTvgId(u"pre."_qs + e.tvgId()->toString());
  e.setTvgName(u"");
  EXPECT_EQ(e.url(), u"http://s/x.ts?more"_qs);
  EXPECT_EQ(e.name(), u"Z"_qs);
  EXPECT_EQ(e.tvgId(), u"pre.a.b"_qs);
  // The logo is never set, so it shows that replacing its neighbours with longer, shorter and
  // empty texts did not move or overwrite it.
  EXPECT_EQ(e.logo(), u"http://l/x.png"_qs);
  EXPECT_EQ(copy.url(), u"http://s/x.ts"_qs);
  EXPECT_EQ(copy.name(), u"T"_qs);
  EXPECT_EQ(copy.tvgId(), u"a.b"_qs);
  EXPECT_EQ(copy.tvgName(), u"N"_qs);

  // Alone with its storage, a text grows in place over the others' room.
  QString url = [] {
    // The playlist dies when the lambda returns, so the address outlives the entry it came from,
    // together with that entry's id and name.
    const M3uPlaylist p = parseUtf8("#EXTINF:-1 tvg-id=\"id\",Name\nhttp://s/y.ts\n");
    return p.entries.at(0).url().toString();
  }();
  url += u"/and/a/much/longer/tail"_qs;
  // The start of the address must be intact after growing, and no piece of the id or name may
  // appear in the tail.
  EXPECT_EQ(url, u"http://s/y.ts/and/a/much/longer/tail"_qs);
}
