/*
 * Pins down how a past programme is turned into a playable address. The tests follow the steps in
 * order: whether a channel still keeps the programme, which address template its type leads to,
 * how the placeholders are filled, and which link of a merged channel is used. Most are tables of
 * input and expected output, with fixed times passed in so that limits can be checked to the
 * second. An empty optional stands for "no catch-up possible" throughout.
 */
#include "data/epg/catchup.h"

#include "support/local_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// Builds a channel with only the fields that catch-up looks at. Leaving out the days or the source
// keeps them unset, which is a case of its own and differs from 0 days.
Channel catchupRow(std::optional<QString> type, std::optional<std::int64_t> days = std::nullopt,
                   QString url = QStringLiteral("http://host/live/stream.m3u8"),
                   std::optional<QString> source = std::nullopt) {
  Channel c;
  c.setName(u"Channel");
  c.setUrl(std::move(url));
  c.catchupType = std::move(type);
  c.catchupDays = days;
  if (source) c.catchupSource = *source;
  return c;
}

// The window is days * 24 + 1 hours, with the limit itself included: 3 days give 73 hours, so 73 h
// passes and 73 h + 1 s fails. Unset days count as one day (25 h), while 0 days leave just the
// extra hour. A start at or after now is refused, and so is a channel without a type, whatever its
// days.
TEST(CatchupAvailable, DependsOnTheDaysPlusAnHour) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  constexpr std::int64_t h = 3600;
  struct Case {
    std::optional<QString> type;
    std::optional<std::int64_t> days;
    std::int64_t secondsAgo;
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, 7, h, false},
      {QStringLiteral("shift"), std::nullopt, 25 * h, true},
      {QStringLiteral("shift"), std::nullopt, 25 * h + 1, false},
      {QStringLiteral("shift"), 3, 73 * h, true},
      {QStringLiteral("shift"), 3, 73 * h + 1, false},
      {QStringLiteral("shift"), 0, h, true},
      {QStringLiteral("shift"), 0, h + 1, false},
      {QStringLiteral("shift"), 3, 0, false},
      {QStringLiteral("shift"), 3, -60, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(catchupAvailable(catchupRow(c.type, c.days), now.addSecs(-c.secondsAgo), now), c.expected)
        << c.type.value_or("-").toStdString() << " days " << c.days.value_or(-1) << " ago " << c.secondsAgo;
  }
}

// The flussonic form replaces the last path segment and keeps the query; "mono" and "tracks-v1a1"
// become "index", whereas "video" keeps its name. The xtream form needs exactly two segments
// before the last one, not counting an optional "live", keeps scheme and port, and ends in ".ts".
// An address that fits neither gives no value.
TEST(CatchupForms, RewriteTheStreamAddress) {
  using namespace catchupdetail;
  struct Case {
    QString url;
    std::optional<QString> flussonic;
    std::optional<QString> xtream;
  };
  const Case cases[] = {
      {QStringLiteral("http://h/channel/index.m3u8?a=1"),
       QStringLiteral("http://h/channel/index-{utc}-{duration}.m3u8?a=1"), std::nullopt},
      {QStringLiteral("http://h/c/mono.m3u8"), QStringLiteral("http://h/c/index-{utc}-{duration}.m3u8"),
       std::nullopt},
      {QStringLiteral("http://h/c/video.fmp4.m3u8"), QStringLiteral("http://h/c/video-{utc}-{duration}.m3u8"),
       std::nullopt},
      {QStringLiteral("http://h/c/tracks-v1a1.m3u8"),
       QStringLiteral("http://h/c/index-{utc}-{duration}.m3u8"), std::nullopt},
      {QStringLiteral("http://h/c/mpegts?token=x"),
       QStringLiteral("http://h/c/timeshift_abs-{utc}.ts?token=x"), std::nullopt},
      {QStringLiteral("http://h:8080/live/A/B/123.m3u8"), std::nullopt,
       QStringLiteral("http://h:8080/timeshift/A/B/{duration:60}/{Y}-{m}-{d}:{H}-{M}/123.ts")},
      {QStringLiteral("https://h:8443/A/B/123.m3u8"), std::nullopt,
       QStringLiteral("https://h:8443/timeshift/A/B/{duration:60}/{Y}-{m}-{d}:{H}-{M}/123.ts")},
      {QStringLiteral("http://h/A/B/123"), std::nullopt,
       QStringLiteral("http://h/timeshift/A/B/{duration:60}/{Y}-{m}-{d}:{H}-{M}/123.ts")},
      {QStringLiteral("http://h/live/A/B/C/123.m3u8"), std::nullopt, std::nullopt},
      {QStringLiteral("http://h/c/stream.ts"), std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    // Both forms run on each address, so a row also proves that the other form turns it down.
    EXPECT_EQ(flussonicForm(c.url), c.flussonic) << c.url.toStdString();
    EXPECT_EQ(xtreamForm(c.url), c.xtream) << c.url.toStdString();
  }
  // The separator depends on whether the address already has a query: "?" without one, "&" with
  // one.
  EXPECT_EQ(shiftForm(QStringLiteral("http://h/s")), QStringLiteral("http://h/s?utc={utc}&lutc={lutc}"));
  EXPECT_EQ(shiftForm(QStringLiteral("http://h/s?a=1")),
            QStringLiteral("http://h/s?a=1&utc={utc}&lutc={lutc}"));
}

// "default" takes the source as the whole address and "append" adds it to the channel's own;
// without a source both fall back to the shift form. The shift type ignores a source and is
// matched regardless of case. When the address does not fit, "fs" falls back to shift, but "xc"
// uses the source or gives nothing. "vod" works only with a source.
TEST(BuildCatchupUrl, ChoosesTheTemplateByType) {
  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  const QDateTime stop = start.addSecs(3600);
  const QDateTime now = start.addSecs(7200);
  const QString u = QString::number(start.toSecsSinceEpoch());
  const QString n = QString::number(now.toSecsSinceEpoch());
  const QString shift = QStringLiteral("?utc=") + u + QStringLiteral("&lutc=") + n;
  // The first six characters are "?from=", so src.left(6) + u in the table is this source with its
  // placeholder filled: "?from=1700000000".
  const QString src = QStringLiteral("?from={utc}");
  const QString xcUrl = QStringLiteral("http://h/live/A/B/123.m3u8");
  struct Case {
    std::optional<QString> type;
    QString url;
    std::optional<QString> source;
    std::optional<QString> expected;
  };
  const QString s = QStringLiteral("http://h/s");
  const Case cases[] = {
      {QStringLiteral("default"), s, QStringLiteral("http://other/{utc}"),
       QStringLiteral("http://other/") + u},
      {QStringLiteral("default"), s, std::nullopt, s + shift},
      {QStringLiteral("append"), s, src, s + QStringLiteral("?from=") + u},
      {QStringLiteral("append"), s, std::nullopt, s + shift},
      {QStringLiteral("Shift"), s, src, s + shift},
      {QStringLiteral("timeshift"), s, std::nullopt, s + shift},
      {QStringLiteral("flussonic"), QStringLiteral("http://h/c/index.m3u8"), std::nullopt,
       QStringLiteral("http://h/c/index-") + u + QStringLiteral("-3600.m3u8")},
      {QStringLiteral("fs"), QStringLiteral("http://h/c/stream.ts"), std::nullopt,
       QStringLiteral("http://h/c/stream.ts") + shift},
      {QStringLiteral("xc"), QStringLiteral("http://h/A/B/C/123.m3u8"), src, src.left(6) + u},
      {QStringLiteral("xtream"), QStringLiteral("http://h/A/B/C/123.m3u8"), std::nullopt, std::nullopt},
      {QStringLiteral("vod"), s, src, QStringLiteral("?from=") + u},
      {QStringLiteral("vod"), s, std::nullopt, std::nullopt},
      {std::nullopt, s, src, std::nullopt},
  };
  for (const Case &c : cases) {
    Channel r = catchupRow(c.type, 1, c.url, c.source);
    EXPECT_EQ(buildCatchupUrl(r, start, stop, now), c.expected)
        << c.type.value_or("-").toStdString() << " " << c.url.toStdString();
  }
  // The programme lasts 3600 s and {duration:60} divides by 60, hence the 60. The date that
  // follows it is left out of the check because it is written in local time.
  EXPECT_TRUE(buildCatchupUrl(catchupRow(QStringLiteral("xc"), 1, xcUrl), start, stop, now)
                  ->contains(u"/timeshift/A/B/60/"));
}

TEST(FillCatchupTemplate, ReplacesEveryPlaceholderInLocalTime) {
  for (const char *zone : {"Europe/Berlin", "Asia/Jerusalem"}) {
    // Must exist before the dates below are built, since they are read in the local zone of that
    // moment.
    test::LocalZone local(zone);
    const QDateTime start(QDate(2024, 3, 3), QTime(9, 5, 7), Qt::LocalTime);
    const QDateTime stop(QDate(2024, 3, 3), QTime(10, 35, 7), Qt::LocalTime);
    // Now is 09:25:07, 1200 s after the start, which is what {offset} yields; the programme runs
    // 90 minutes, or 5400 s.
    const QDateTime now = start.addSecs(1200);
    const QString startUnix = QString::number(start.toSecsSinceEpoch());
    struct Case {
      QString pattern;
      QString expected;
    };
    // A divisor of 0 or one that is not a number leaves the seconds undivided. In a date format,
    // letters such as Y and m are replaced and other characters copied; only the first colon ends
    // the name, so {timestamp:H:M} gives 09:25. Names are case-sensitive, and unknown ones or a
    // lone brace stay as they are.
    const Case cases[] = {
        {QStringLiteral("{duration}"), QStringLiteral("5400")},
        {QStringLiteral("{duration:60}"), QStringLiteral("90")},
        {QStringLiteral("{duration:0}"), QStringLiteral("5400")},
        {QStringLiteral("{duration:x}"), QStringLiteral("5400")},
        {QStringLiteral("{offset}"), QStringLiteral("1200")},
        {QStringLiteral("{offset:60}"), QStringLiteral("20")},
        {QStringLiteral("{Y}-{m}-{d}:{H}-{M}-{S}"), QStringLiteral("2024-03-03:09-05-07")},
        {QStringLiteral("{start}|${start}|{utc}"), startUnix + u'|' + startUnix + u'|' + startUnix},
        {QStringLiteral("{start:YmdHMS}"), QStringLiteral("20240303090507")},
        {QStringLiteral("{utcend:Y/m/d H.M}"), QStringLiteral("2024/03/03 10.35")},
        {QStringLiteral("{end}"), QString::number(stop.toSecsSinceEpoch())},
        {QStringLiteral("{lutc}{now}{timestamp}"), QString::number(now.toSecsSinceEpoch()).repeated(3)},
        {QStringLiteral("{timestamp:H:M}"), QStringLiteral("09:25")},
        {QStringLiteral("a{UTC}b{foo}c{foo:1}{"), QStringLiteral("a{UTC}b{foo}c{foo:1}{")},
        {QStringLiteral("{m}{M}"), QStringLiteral("0305")},
    };
    for (const Case &c : cases) {
      EXPECT_EQ(fillCatchupTemplate(c.pattern, start, stop, now), c.expected)
          << zone << " " << c.pattern.toStdString();
    }
  }
}

TEST(BuildCatchupUrl, CopesWithAVeryLongAddress) {
  // The address has over 100,000 characters and the source 5000 placeholders, which grow from 5 to
  // 10 characters each. "xc" does not fit this address and so uses the source, as "default" does:
  // 50,000 characters, still far above the limit checked below.
  const QString longUrl =
      QStringLiteral("http://h/") + QString(100'000, u'a') + QStringLiteral("/index.m3u8");
  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  for (const char *type : {"flussonic", "xc", "shift", "default"}) {
    const auto url = buildCatchupUrl(
        catchupRow(QString::fromLatin1(type), 1, longUrl, QStringLiteral("{utc}").repeated(5000)), start,
        start.addSecs(60), start.addSecs(120));
    ASSERT_TRUE(url) << type;
    EXPECT_GT(url->size(), 10'000) << type;
  }
}

TEST(CatchupLinkFor, SkipsBrokenLinks) {
  auto link = [](QString url, std::optional<QString> status, std::optional<QString> type) {
    StreamLink l;
    Channel c = catchupRow(std::move(type), 2, std::move(url));
    l.channel = std::make_shared<const Channel>(c);
    // Without a status the link keeps no health record at all, which differs from a record with a
    // bad status.
    if (status) {
      StreamHealthData h;
      h.url = c.url().toString();
      h.status = *status;
      l.health = std::make_shared<const StreamHealthData>(h);
    }
    return l;
  };
  // Taken from the real clock because catchupLinkFor is given no current time; one hour ago lies
  // well inside the 49 hours that 2 days allow.
  const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
  MergedChannel onlyDead{
      QStringLiteral("k"), QStringLiteral("K"), {}, {}, {link("http://dead", "dead", "shift")}};
  // The channel itself offers catch-up, so only the "dead" status can rule the link out.
  EXPECT_EQ(catchupLinkFor(onlyDead, start), std::nullopt);
  MergedChannel mixed{
      QStringLiteral("k"),
      QStringLiteral("K"),
      {},
      {},
      {link("http://geo", "geo_blocked", "shift"), link("http://plain", std::nullopt, std::nullopt),
       link("http://slow", "slow", "shift"), link("http://ok", "ok", "shift")}};
  ASSERT_TRUE(catchupLinkFor(mixed, start));
  // "geo_blocked" is skipped and the plain link has no catch-up type. Of the two left, the earlier
  // one wins: a "slow" link counts as usable and is not passed over for a later "ok" one.
  EXPECT_EQ(catchupLinkFor(mixed, start)->url().toString(), QStringLiteral("http://slow"));
}

}  // namespace
}  // namespace solvane
