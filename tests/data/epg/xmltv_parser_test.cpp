/*
 * Checks the XMLTV reader on small hand-made guides and compares what comes back field by field.
 * Date strings go straight to parseXmltvDate; for the rest, bytes are written to a temporary file
 * and parseXmltvFile reads it, returning channels and programmes or throwing XmltvError. Nearly
 * all cases sit in tables, so a new one is usually a new row. The tests share only constants,
 * above all a fixed one-day window in January 2024, so results do not depend on the clock, but a
 * programme outside that window is dropped whatever else it is meant to show.
 */
#include "data/epg/xmltv_parser.h"

#include "support/gzip.h"
#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

namespace solvane {
namespace {

// Parts left out are zero, so utc(2024, 1, 2) is midnight. QDateTime compares instants, so an
// expected value in UTC matches whatever offset the guide's text carried.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Two kinds of bad input are kept apart. An impossible or too short date or time gives no value at
// all, while a zone that is incomplete or out of range is dropped and the time is taken as UTC.
TEST(ParseXmltvDate, ReadsTheFormsGuidesUse) {
  struct Case {
    // Optional because an attribute missing from the element is a different input from an empty
    // one; the table has a row for each, and both give no date.
    std::optional<QString> text;
    std::optional<QDateTime> expected;
  };
  // An offset is subtracted to reach UTC: 12:00 +0200 is 10:00 and 12:00 -0130 is 13:30. The range
  // ends at +1400 and -1200 inclusive, so +1400 moves noon back to 22:00 the day before, while
  // +1401 leaves it at 12:00. Of the years ending in 00, 2000 has a 29 February and 1900 has none.
  const Case cases[] = {
      {QStringLiteral("20240101120000 +0200"), utc(2024, 1, 1, 10)},
      {QStringLiteral("20240101120000 -0130"), utc(2024, 1, 1, 13, 30)},
      {QStringLiteral("20240101120000+02:00"), utc(2024, 1, 1, 10)},
      {QStringLiteral("20240101120000 Z"), utc(2024, 1, 1, 12)},
      {QStringLiteral("202401011200"), utc(2024, 1, 1, 12)},
      {QStringLiteral("20240101"), utc(2024, 1, 1)},
      {QStringLiteral("  20240101120000 +0000 trailing words"), utc(2024, 1, 1, 12)},
      {QStringLiteral("20240101120000 +02"), utc(2024, 1, 1, 12)},  // incomplete zone is ignored
      {QStringLiteral("202401011"), utc(2024, 1, 1)},               // a lone hour digit is ignored
      {QStringLiteral("20240229235959 +0000"), utc(2024, 2, 29, 23, 59, 59)},
      {QStringLiteral("20000229"), utc(2000, 2, 29)},
      {QStringLiteral("19000101000000 +0000"), utc(1900, 1, 1)},
      // Dates and times that do not exist are not read.
      {QStringLiteral("20250230000000 +0000"), std::nullopt},
      {QStringLiteral("20230229"), std::nullopt},
      {QStringLiteral("19000229"), std::nullopt},
      {QStringLiteral("20240431"), std::nullopt},
      {QStringLiteral("20241232000000"), std::nullopt},
      {QStringLiteral("20241301000000"), std::nullopt},
      {QStringLiteral("20240001000000"), std::nullopt},
      {QStringLiteral("20240100000000"), std::nullopt},
      {QStringLiteral("20240101240000"), std::nullopt},
      {QStringLiteral("20240101126000"), std::nullopt},
      {QStringLiteral("20240229235960 +0000"), std::nullopt},
      // Offsets are read only within the zones of the world.
      {QStringLiteral("20240101120000 +1400"), utc(2023, 12, 31, 22)},
      {QStringLiteral("20240101120000 -1200"), utc(2024, 1, 2)},
      {QStringLiteral("20240101120000 +1401"), utc(2024, 1, 1, 12)},
      {QStringLiteral("20240101120000 -1201"), utc(2024, 1, 1, 12)},
      {QStringLiteral("20240101120000 +9999"), utc(2024, 1, 1, 12)},
      {QStringLiteral("20240101120000 +0160"), utc(2024, 1, 1, 12)},
      {QStringLiteral("2024010"), std::nullopt},
      {QStringLiteral("2024-01-01 12:00"), std::nullopt},
      {QStringLiteral("junk"), std::nullopt},
      {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    // The rows have no names, so the text itself identifies a failing one.
    EXPECT_EQ(parseXmltvDate(c.text), c.expected)
        << c.text.value_or(QStringLiteral("<absent>")).toStdString();
  }
}

// Window of the fixture: 2024-01-01 06:00 to 2024-01-02 06:00 UTC.
const QDateTime kWindowStart = utc(2024, 1, 1, 6);
// A programme belongs to the window when it overlaps it: one that stops exactly at the start or
// starts exactly at the end is out, and one from 05:00 to 06:01 is in.
const QDateTime kWindowEnd = utc(2024, 1, 2, 6);

// Ten programmes, of which four are kept. Each of the other six has a single reason to go: a blank
// title, no start, a seven-digit start, ending at the window's start, starting at its end, or no
// channel. When adding one, keep its other fields valid so that it still tests one rule. The
// broken bytes stand in an ordinary literal between two raw ones, because raw strings do not read
// \x escapes.
const QByteArray kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tv SYSTEM "xmltv.dtd" [
  <!ENTITY house "House of Guides">
]>
<tv source-info-name="Hand made" generator-info-name="tests">
  <channel id="kan11.il">
    <display-name lang="he">כאן 11</display-name>
    <display-name lang="en"> Kan 11 </display-name>
    <display-name></display-name>
    <icon src="http://logo/kan11.png"/>
    <icon src="http://logo/second.png"/>
    <url>http://kan.example</url>
  </channel>
  <channel id="quiet.il"/>
  <channel id="blank.uk"><display-name>   </display-name><icon/><icon src="http://logo/late.png"/></channel>
  <channel><display-name>Without id</display-name></channel>
  <programme start="20240101100000 +0200" stop="20240101110000 +0200" channel="kan11.il">
    <title lang="he">   </title>
    <title lang="en">Morning &amp; News</title>
    <title lang="fr">Matin</title>
    <sub-title><![CDATA[Part <1> & more]]></sub-title>
    <desc lang="en">From the &house;&#x21;</desc>
    <credits><director>Someone</director><actor role="host">A Person</actor></credits>
    <date>2024</date>
    <category lang="en">News</category>
    <category lang="en">Current affairs</category>
    <episode-num system="xmltv_ns">0.1.</episode-num>
    <icon src="http://img/programme.png"/>
    <rating system="local"><value>PG</value><icon src="http://img/rating.png"/></rating>
  </programme>
  <programme start="20240101110000 +0200" channel="kan11.il"><title>No stop</title></programme>
  <programme start="20240101120000 +0200" stop="20240101130000 +0200" channel="kan11.il"><title> </title><title/></programme>
  <programme stop="20240101130000 +0200" channel="kan11.il"><title>No start</title></programme>
  <programme start="2024010" stop="20240101130000" channel="kan11.il"><title>Short start</title></programme>
  <programme start="20240101050000 +0000" stop="20240101060000 +0000" channel="kan11.il"><title>Ends at the window start</title></programme>
  <programme start="20240102060000 +0000" stop="20240102070000 +0000" channel="kan11.il"><title>Starts at the window end</title></programme>
  <programme start="20240101050000 +0000" stop="20240101060100 +0000" channel="quiet.il"><title>Overlaps by a minute</title></programme>
  <programme start="20240102055900 +0000" stop="20240102080000 +0000" channel="quiet.il"><title>Bad byte )"
                          "\xC3\x28"
                          R"( here</title></programme>
  <programme start="20240101080000 +0000" stop="20240101090000 +0000"><title>No channel</title></programme>
</tv>
)";

// The file is closed, and so flushed, when f goes out of scope, before the caller gets the path to
// read. Writing a name again in the same directory replaces the old contents, which the table
// tests rely on when they reuse guide.xml.
QString write(const test::TempDir &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir.file(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

TEST(ParseXmltvFile, ReadsTheFieldsOfARealisticGuide) {
  test::TempDir dir;
  const XmltvData data = parseXmltvFile(write(dir, "guide.xml", kGuide), kWindowStart, kWindowEnd);

  // Channels come in file order, and the one without an id is left out. Names are trimmed and
  // blank ones dropped, but a channel with no name left is still kept. The icon is the first that
  // has a src: kan11.il keeps its first of two, and blank.uk passes over an empty icon to reach
  // late.png.
  const std::vector<XmltvChannel> channels = {
      {QStringLiteral("kan11.il"),
       {QStringLiteral("כאן 11"), QStringLiteral("Kan 11")},
       QStringLiteral("http://logo/kan11.png")},
      {QStringLiteral("quiet.il"), {}, std::nullopt},
      {QStringLiteral("blank.uk"), {}, QStringLiteral("http://logo/late.png")},
  };
  EXPECT_EQ(data.channels, channels);

  // Fatal on a mismatch, since the lines below index up to element 3.
  ASSERT_EQ(data.programmes.size(), 4u);
  const XmltvProgramme &first = data.programmes[0];
  EXPECT_EQ(first.channelId, QStringLiteral("kan11.il"));
  // 10:00 +0200 in the guide, so 08:00 UTC.
  EXPECT_EQ(first.start, utc(2024, 1, 1, 8));
  EXPECT_EQ(first.stop, utc(2024, 1, 1, 9));
  // The first title holds only spaces, so the next one with text is taken; the French one after it
  // is not used.
  EXPECT_EQ(first.title, QStringLiteral("Morning & News"));
  // Markup inside CDATA is plain text, so the angle brackets and the ampersand arrive as written.
  EXPECT_EQ(first.subTitle, QStringLiteral("Part <1> & more"));
  // An entity declared inside the document is expanded, here next to a character reference: &#x21;
  // is the exclamation mark.
  EXPECT_EQ(first.description, QStringLiteral("From the House of Guides!"));
  EXPECT_EQ(first.category, QStringLiteral("News"));

  EXPECT_EQ(data.programmes[1].title, QStringLiteral("No stop"));
  // With no stop a programme lasts one hour: 11:00 +0200 is 09:00 UTC, so it ends at 10:00.
  EXPECT_EQ(data.programmes[1].stop, utc(2024, 1, 1, 10));
  EXPECT_EQ(data.programmes[1].subTitle, std::nullopt);
  EXPECT_EQ(data.programmes[2].title, QStringLiteral("Overlaps by a minute"));
  // The start stays at 05:00 although the window opens at 06:00: the window selects programmes and
  // does not trim them.
  EXPECT_EQ(data.programmes[2].start, utc(2024, 1, 1, 5));
  // C3 opens a two-byte sequence, but 28 is a plain parenthesis and cannot continue it. Only the
  // C3 becomes a replacement character, and the parenthesis survives.
  EXPECT_EQ(data.programmes[3].title, QStringLiteral("Bad byte \uFFFD( here"));
}

TEST(ParseXmltvFile, HonoursADeclaredSingleByteEncoding) {
  struct Case {
    const char *encoding;
    QByteArray title;  // in that encoding
    QString expected;
  };
  // Neither title is valid UTF-8, so a reader that ignored the declared encoding could not produce
  // the expected text.
  const Case cases[] = {
      {"ISO-8859-1", QByteArray("Caf\xE9 cr\xE8me"), QStringLiteral("Café crème")},
      {"windows-1251", QByteArray("\xCD\xEE\xE2\xEE\xF1\xF2\xE8"), QStringLiteral("Новости")},
  };
  for (const Case &c : cases) {
    test::TempDir dir;
    const QByteArray xml =
        QByteArray("<?xml version=\"1.0\" encoding=\"") + c.encoding +
        "\"?>\n<tv><channel id=\"a\"><display-name>" + c.title +
        "</display-name></channel><programme start=\"20240101100000\" channel=\"a\"><title>" + c.title +
        "</title></programme></tv>";
    // Also packed in two members split inside the declaration.
    for (const QByteArray &bytes : {xml, test::gzip(xml.left(20), 6) + test::gzip(xml.mid(20), 6)}) {
      // The first 20 bytes are exactly the XML declaration up to the space before the word
      // encoding, so in the packed form the encoding's name arrives only with the second gzip
      // member.
      const XmltvData data = parseXmltvFile(write(dir, "guide.xml", bytes), kWindowStart, kWindowEnd);
      ASSERT_EQ(data.channels.size(), 1u) << c.encoding;
      EXPECT_EQ(data.channels[0].displayNames, QStringList{c.expected}) << c.encoding;
      ASSERT_EQ(data.programmes.size(), 1u) << c.encoding;
      EXPECT_EQ(data.programmes[0].title, c.expected) << c.encoding;
    }
  }
}

TEST(ParseXmltvFile, MendsMalformedUtf8AcrossChunkBoundaries) {
  // Long texts put broken and whole multi-byte sequences at every offset
  // of the reader's chunks.
  QByteArray filler;
  QByteArray xml = "<tv>";
  // Every seventh unit is a whole two-byte alef, and of the others each eleventh is a three-byte
  // sequence missing its last byte. Sometimes the two meet: unit 55 is cut short and unit 56 is an
  // alef, which must not be swallowed while the broken bytes are mended.
  for (int i = 0; i < 700000; ++i) {
    const QByteArray unit =
        (i % 7 == 0) ? QByteArray("\xD7\x90") : QByteArray(i % 11 == 0 ? "\xE2\x82" : "a");
    filler += unit;
    // A new channel starts every 10,000 units, which makes 70. Each name is then about 12 KB, well
    // under the text cap, so no alef is lost to cutting. All of them share one id, and the parser
    // does not merge them.
    if (i % 10000 == 9999) {
      xml += "<channel id=\"a\"><display-name>" + filler + "</display-name></channel>";
      filler.clear();
    }
  }
  xml += "</tv>";
  test::TempDir dir;
  const XmltvData data = parseXmltvFile(write(dir, "guide.xml", xml), kWindowStart, kWindowEnd);
  ASSERT_EQ(data.channels.size(), 70u);
  qsizetype alefs = 0, replaced = 0;
  for (const XmltvChannel &c : data.channels) {
    // value(0) gives an empty string for a channel without names, so a lost name shows up as a
    // wrong count and not as a crash.
    alefs += c.displayNames.value(0).count(QChar(0x05D0));
    replaced += c.displayNames.value(0).count(QChar(0xFFFD));
  }
  // 700,000 / 7, so a single alef damaged at a chunk boundary fails the test. How many replacement
  // characters a broken sequence yields is left open.
  EXPECT_EQ(alefs, 100000);
  EXPECT_GT(replaced, 0);
}

TEST(ParseXmltvFile, CutsEveryTextAtTheCap) {
  const QByteArray wide(40000, 'w');
  QByteArray longAccents;  // two bytes each, more than the cap
  for (int i = 0; i < 40000; ++i) longAccents += "\xC3\xA9";
  const QByteArray xml = "<tv><channel id=\"" + wide + wide + "\"><display-name>" + wide +
                         "</display-name><display-name>" + wide +
                         "</display-name><display-name>short</display-name>"
                         "</channel><programme start=\"20240101100000\" channel=\"a\"><title>" +
                         longAccents + "</title><desc>" + QByteArray(100000, ' ') +
                         "kept</desc></programme></tv>";
  test::TempDir dir;
  const XmltvData data = parseXmltvFile(write(dir, "guide.xml", xml), kWindowStart, kWindowEnd);
  ASSERT_EQ(data.channels.size(), 1u);
  // The id is 80,000 bytes long and is cut to exactly the cap; the channel itself is kept.
  EXPECT_EQ(data.channels[0].id.size(), kXmltvMaxTextBytes);
  // The second long name would take the joined names past the cap.
  EXPECT_EQ(data.channels[0].displayNames, (QStringList{QString(wide), QStringLiteral("short")}));
  ASSERT_EQ(data.programmes.size(), 1u);
  // The cap counts UTF-8 bytes, not characters: each accent takes two, so half as many characters
  // fit.
  EXPECT_EQ(data.programmes[0].title, QString(kXmltvMaxTextBytes / 2, QChar(0xE9)));
  // Leading white space does not use up the cap. The 100,000 spaces alone are longer than it, yet
  // the word after them is still read.
  EXPECT_EQ(data.programmes[0].description, QStringLiteral("kept"));
}

TEST(ParseXmltvFile, ExternalEntitiesStandForNothing) {
  test::TempDir dir;
  const QByteArray secret = "file://" + write(dir, "secret.txt", "top secret").toUtf8();
  // Declares external entities in several forms: by system id, by public id with a network
  // address, unparsed with NDATA, and as a parameter entity that is used at once. The entity named
  // kept comes after %p; on purpose, since declarations that follow a skipped parameter entity
  // must still count.
  const QByteArray xml = "<!DOCTYPE tv [<!ENTITY x SYSTEM \"" + secret +
                         "\">"
                         "<!ENTITY w PUBLIC \"-//w\" \"http://127.0.0.1:9/w\">"
                         "<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"" +
                         secret +
                         "\" NDATA n>"
                         "<!ENTITY % p SYSTEM \"" +
                         secret +
                         "\"> %p;"
                         "<!ENTITY kept \"Kept\">]>"
                         "<tv><channel id=\"a\"><display-name>A&x;&w;</display-name></channel>"
                         "<programme start=\"20240101100000\" channel=\"a\"><title>&kept; &x;</title>"
                         "<desc>&w;&x;</desc></programme></tv>";
  const XmltvData data = parseXmltvFile(write(dir, "guide.xml", xml), kWindowStart, kWindowEnd);
  ASSERT_EQ(data.channels.size(), 1u);
  EXPECT_EQ(data.channels[0].displayNames, QStringList{QStringLiteral("A")});
  ASSERT_EQ(data.programmes.size(), 1u);
  // The external reference leaves nothing behind, and the space before it is trimmed away.
  EXPECT_EQ(data.programmes[0].title, QStringLiteral("Kept"));
  // A description made only of external references is absent, just like one that was never given.
  EXPECT_EQ(data.programmes[0].description, std::nullopt);
}

// A guide that declares one entity of 100,000 characters and references it
// `times` times where `body` holds "@".
QByteArray repeatedEntity(QByteArray body, int times) {
  // The file stays small while its expanded text grows: 5000 references to 100,000 characters make
  // 500 million, from about 15 KB of references. Each "@" in body is replaced, so it must not
  // appear there for another purpose.
  QByteArray refs;
  for (int i = 0; i < times; ++i) refs += "&e;";
  return "<!DOCTYPE tv [<!ENTITY e \"" + QByteArray(100000, 'x') + "\">]><tv>" + body.replace("@", refs) +
         "</tv>";
}

TEST(ParseXmltvFile, FailsOnBrokenOrUnsafeDocuments) {
  test::TempDir dir;
  struct Case {
    const char *what;
    QByteArray xml;
    QString reason = {};  // part of the message, when it matters
  };
  const QString expansion = QStringLiteral("entities expand past");
  // An undeclared entity must fail even when the document names an external DTD, a case in which
  // XML lets a parser that does not read the DTD carry on. In the last entity case each level
  // repeats the one before it many times, so the size multiplies at each step.
  const Case cases[] = {
      {"syntax error", "<tv><channel id=\"a\"><display-name>A</channel></tv>"},
      {"unclosed root", "<tv><channel id=\"a\"/>"},
      {"undeclared entity", "<tv><channel id=\"a\"><display-name>&nope;</display-name></channel></tv>"},
      {"undeclared entity with an external DTD",
       "<!DOCTYPE tv SYSTEM \"xmltv.dtd\"><tv><channel "
       "id=\"a\"><display-name>&nope;</display-name></channel></tv>"},
      // One text repeated: each reference on its own is small.
      {"entity repeated in a description",
       repeatedEntity(
           "<programme start=\"20240101100000\" channel=\"a\"><title>T</title><desc>@</desc></programme>",
           5000),
       expansion},
      {"entity repeated in a display name",
       repeatedEntity("<channel id=\"a\"><display-name>@</display-name></channel>", 5000), expansion},
      {"entity repeated in an attribute",
       repeatedEntity(
           "<programme start=\"20240101100000\" channel=\"a\"><title lang=\"@\">T</title></programme>", 50),
       expansion},
      {"entity expansion bomb",
       "<!DOCTYPE tv [<!ENTITY a "
       "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
       "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
       "<tv><channel id=\"a\"><display-name>&f;</display-name></channel></tv>"},
      {"not XML", "this is not a guide"},
      {"empty file", ""},
  };
  for (const Case &c : cases) {
    const QString path = write(dir, "guide.xml", c.xml);
    // Written out instead of EXPECT_THROW because the message is checked too.
    try {
      (void)parseXmltvFile(path, kWindowStart, kWindowEnd);
      ADD_FAILURE() << c.what << " was read";
    } catch (const XmltvError &e) {
      // Rows that give no reason accept any message, as an empty string is contained in every
      // string.
      EXPECT_TRUE(e.message().contains(c.reason)) << c.what << ": " << e.message().toStdString();
    }
  }
}

TEST(ParseXmltvFile, DropsProgrammesWithImpossibleTimes) {
  struct Case {
    const char *title;
    const char *start;
    const char *stop;  // nullptr: none
    bool kept;
  };
  // The longest programme kept is exactly seven days: 26 December 10:00 to 2 January 10:00 passes,
  // and one second more does not. That row still overlaps the window, so only its length rules it
  // out. A stop that is present but unreadable drops the programme, unlike a missing stop, which
  // means one hour.
  const Case cases[] = {
      {"an hour", "20240101100000", "20240101110000", true},
      {"no stop lasts an hour", "20240101100000", nullptr, true},
      {"stop before start", "20240101100000", "20240101090000", false},
      {"stop at start", "20240101100000", "20240101100000", false},
      {"seven days", "20231226100000", "20240102100000", true},
      {"seven days and a second", "20231226100000", "20240102100001", false},
      {"thousands of years", "20231226100000", "99991231235959", false},
      {"in 1900", "19000101100000", "19000101110000", false},
      {"from 1900 into the window", "19000101100000", "20240101110000", false},
      {"1 January as 32 December", "20231232100000", "20240101110000", false},
      {"an impossible stop", "20240101100000", "20240101250000", false},
      {"an unreadable stop", "20240101100000", "soon", false},
      // The offset is not read: at 10:00 UTC, not 99 hours earlier.
      {"offset +9999", "20240101100000 +9999", "20240101110000 +9999", true},
  };
  QByteArray xml = "<tv>";
  for (const Case &c : cases) {
    // The stop attribute is left out altogether for nullptr, because an empty one would be a
    // different case.
    xml += QByteArray("<programme channel=\"a\" start=\"") + c.start + "\"" +
           (c.stop ? QByteArray(" stop=\"") + c.stop + "\"" : QByteArray()) + "><title>" + c.title +
           "</title></programme>";
  }
  xml += "</tv>";
  test::TempDir dir;
  const XmltvData data = parseXmltvFile(write(dir, "guide.xml", xml), kWindowStart, kWindowEnd);
  // Titles identify the rows and are compared in file order, so they must be unique and need no
  // XML escaping.
  QStringList kept, expected;
  for (const XmltvProgramme &p : data.programmes) kept << p.title;
  for (const Case &c : cases)
    if (c.kept) expected << QString::fromLatin1(c.title);
  EXPECT_EQ(kept, expected);
  ASSERT_EQ(data.programmes.size(), 4u);
  // The fourth kept row is the one with offset +9999.
  EXPECT_EQ(data.programmes[3].start, utc(2024, 1, 1, 10));
}

// A guide nested deeper than any guide, one unpacked past its size or one of
// too many programmes fails with the reason; at the limit it is read.
TEST(ParseXmltvFile, RefusesAGuidePastItsLimits) {
  // The tv element counts as the first level, so levels - 1 nested elements make the total exact.
  auto nested = [](int levels) {
    return "<tv>" + QByteArray("<a>").repeated(levels - 1) + QByteArray("</a>").repeated(levels - 1) +
           "</tv>";
  };
  // The digit i completes the hour: 0 gives 10:00 and 3 gives 13:00, all inside the window. With n
  // above 10 the start would have too many digits and no longer mean a distinct hour.
  auto programmes = [](int n) {
    QByteArray xml = "<tv>";
    for (int i = 0; i < n; ++i)
      xml += "<programme channel=\"a\" start=\"202401011" + QByteArray::number(i) + "0000\"><title>T" +
             QByteArray::number(i) + "</title></programme>";
    return xml + "</tv>";
  };
  const QByteArray small = programmes(3);
  XmltvLimits sized;
  // Set to the guide's exact length, so that one added space is one byte too many. A space after
  // the root element is valid XML, which leaves the size as the only cause of failure.
  sized.maxUnpackedBytes = static_cast<std::uint64_t>(small.size());
  XmltvLimits counted;
  counted.maxProgrammes = 3;
  struct Case {
    const char *what;
    QByteArray bytes;
    XmltvLimits limits;
    QString reason;  // empty: read
  };
  const QString deep = QStringLiteral("elements nested deeper than 64 levels");
  const QString size = QStringLiteral("MiB unpacked");
  // The two million elements are never closed, so the depth message shows that reading stopped at
  // the limit and not at the unfinished end. The size rows run both plain and packed, since the
  // limit applies to the unpacked bytes.
  const Case cases[] = {
      {"64 levels", nested(64), {}, {}},
      {"65 levels", nested(65), {}, deep},
      {"two million levels, packed", test::gzip("<tv>" + QByteArray("<a>").repeated(2'000'000), 6), {}, deep},
      {"three programmes, three allowed", small, counted, {}},
      {"four programmes, three allowed", programmes(4), counted, QStringLiteral("more than 3 programmes")},
      {"exactly the size limit", small, sized, {}},
      {"exactly the size limit, packed", test::gzip(small, 6), sized, {}},
      {"a byte past the size limit", small + " ", sized, size},
      {"a byte past the size limit, packed", test::gzip(small + " ", 6), sized, size},
  };
  test::TempDir dir;
  for (const Case &c : cases) {
    const QString path = write(dir, "guide.xml", c.bytes);
    try {
      (void)parseXmltvFile(path, kWindowStart, kWindowEnd, c.limits);
      EXPECT_TRUE(c.reason.isEmpty()) << c.what << " was read";
    } catch (const XmltvError &e) {
      // This line catches a guide that should have been read: with an empty reason the check after
      // it passes for any message.
      EXPECT_FALSE(c.reason.isEmpty()) << c.what << ": " << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(c.reason)) << c.what << ": " << e.message().toStdString();
    }
  }
}

TEST(ParseXmltvFile, DetectsGzipByItsMagicBytes) {
  const QByteArray plain =
      "<tv><channel id=\"a\"><display-name>A</display-name></channel>"
      "<programme start=\"20240101100000\" channel=\"a\"><title>T</title></programme></tv>";
  const QByteArray packed = test::gzip(plain, 6);
  struct Case {
    const char *what;
    const char *name;
    QByteArray bytes;
    bool ok;
  };
  // Content decides, not the file name, so the first two rows pair each format with the other's
  // extension. The split at byte 40 falls inside the closing display-name tag, so the two members
  // must be joined into one document. The corrupt row still begins with the gzip magic and has to
  // fail as gzip, not be tried as plain text.
  const Case cases[] = {
      {"gzip under .xml", "guide.xml", packed, true},
      {"plain under .gz", "guide.xml.gz", plain, true},
      {"two members", "guide.gz", test::gzip(plain.left(40), 6) + test::gzip(plain.mid(40), 6), true},
      {"padding after the member", "guide.gz", packed + QByteArray(16, '\0'), true},
      {"truncated", "guide.gz", packed.left(packed.size() / 2), false},
      {"corrupt", "guide.gz", packed.left(10) + QByteArray(40, 'x'), false},
  };
  for (const Case &c : cases) {
    test::TempDir dir;
    const QString path = write(dir, c.name, c.bytes);
    if (!c.ok) {
      EXPECT_THROW((void)parseXmltvFile(path, kWindowStart, kWindowEnd), XmltvError) << c.what;
      continue;
    }
    const XmltvData data = parseXmltvFile(path, kWindowStart, kWindowEnd);
    EXPECT_EQ(data.channels.size(), 1u) << c.what;
    // The programme lies after the split of the two-member row, so this count shows that reading
    // went on past the first member.
    EXPECT_EQ(data.programmes.size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace solvane
