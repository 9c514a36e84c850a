/*
 * Decides whether a playlist row can replay a past programme and builds the replay address in two
 * steps: the row's catch-up type picks a template, often by rewriting the stream address, and
 * fillCatchupTemplate then puts the times in. The overloads without `now` read the clock and pass
 * it on to the full versions. catchupLinkFor runs the same availability check over the links of a
 * merged channel. Nothing is kept between calls except the compiled expressions.
 */
#include "data/epg/catchup.h"

#include "data/health/health_status.h"

#include <QRegularExpression>

namespace solvane {

bool catchupAvailable(const Channel &row, const QDateTime &start, const QDateTime &now) {
  if (!row.catchupType) return false;
  // A missing value counts as 1 day, giving a window of 86400 + 3600 = 90000 seconds. A stored 0
  // is kept as 0 and leaves just the extra hour.
  const std::int64_t days = row.catchupDays.value_or(1);
  const std::int64_t ago = start.secsTo(now);
  // A start equal to `now` is refused, while the far end is included: with 2 days, 176400 seconds
  // ago passes and 176401 does not.
  return start < now && ago <= days * 24 * 3600 + 3600;
}

bool catchupAvailable(const Channel &row, const QDateTime &start) {
  return catchupAvailable(row, start, QDateTime::currentDateTime());
}

namespace catchupdetail {

// The placeholders stay as text until fillCatchupTemplate runs. An address that already has a
// query gets "&", so its own parameters survive.
QString shiftForm(const QString &streamUrl) {
  return streamUrl + (streamUrl.contains(u'?') ? u'&' : u'?') + QStringLiteral("utc={utc}&lutc={lutc}");
}

std::optional<QString> flussonicForm(const QString &streamUrl) {
  // Group 1 is the folder with its slash, 2 the playlist stem, 3 the extension and 4 the query, if
  // there is one.
  static const QRegularExpression playlist(
      QStringLiteral("^(.*/)(index|video|mono|tracks-[^/]*)(\\.m3u8|\\.fmp4\\.m3u8)(\\?.*)?$"));
  static const QRegularExpression mpegts(QStringLiteral("^(.*/)mpegts(\\?.*)?$"));
  if (const auto m = playlist.match(streamUrl); m.hasMatch()) {
    // Only "video" keeps its stem; "mono" and the "tracks-" forms become "index". So
    // "tracks-v1.m3u8?k=1" turns into "index-{utc}-{duration}.m3u8?k=1".
    const QString stem =
        m.captured(2) == QStringLiteral("video") ? QStringLiteral("video") : QStringLiteral("index");
    return m.captured(1) + stem + QStringLiteral("-{utc}-{duration}.m3u8") + m.captured(4);
  }
  // This form carries only the start, so the programme's length does not reach the address.
  if (const auto m = mpegts.match(streamUrl); m.hasMatch())
    return m.captured(1) + QStringLiteral("timeshift_abs-{utc}.ts") + m.captured(2);
  return std::nullopt;
}

std::optional<QString> xtreamForm(const QString &streamUrl) {
  // The optional "live/" lies outside the groups and so drops out of the result. The pattern is
  // anchored at the end, so an address with a query does not match.
  static const QRegularExpression xtream(
      QStringLiteral("^(https?://[^/]+)/(?:live/)?([^/]+)/([^/]+)/([0-9]+)(\\.[a-z0-9]+)?$"));
  const auto m = xtream.match(streamUrl);
  if (!m.hasMatch()) return std::nullopt;
  // Group 5, the old extension, is dropped in favour of ".ts". The duration is in whole minutes:
  // 5400 seconds gives 90.
  return m.captured(1) + QStringLiteral("/timeshift/") + m.captured(2) + u'/' + m.captured(3) +
         QStringLiteral("/{duration:60}/{Y}-{m}-{d}:{H}-{M}/") + m.captured(4) + QStringLiteral(".ts");
}

}  // namespace catchupdetail

std::optional<QString> buildCatchupUrl(const Channel &row, const QDateTime &start, const QDateTime &stop,
                                       const QDateTime &now) {
  using namespace catchupdetail;
  if (!row.catchupType) return std::nullopt;
  // Lower-cased so that "Shift" and "shift" choose the same branch.
  const QString type = row.catchupType->toLower();
  const std::optional<QString> source = row.catchupSource;
  const QString url = row.url().toString();
  std::optional<QString> pattern;
  if (type == QStringLiteral("default")) {
    // Here the source is a complete address, whereas "append" treats it as a tail for the stream
    // address.
    pattern = source ? *source : shiftForm(url);
  } else if (type == QStringLiteral("append")) {
    pattern = source ? url + *source : shiftForm(url);
  } else if (type == QStringLiteral("shift") || type == QStringLiteral("timeshift")) {
    pattern = shiftForm(url);
  } else if (type == QStringLiteral("flussonic") || type == QStringLiteral("flussonic-hls") ||
             type == QStringLiteral("flussonic-ts") || type == QStringLiteral("fs")) {
    pattern = flussonicForm(url);
    // A stream address in neither Flussonic shape still gets a template, so this type does not end
    // up absent.
    if (!pattern) pattern = shiftForm(url);
  } else if (type == QStringLiteral("xc") || type == QStringLiteral("xtream")) {
    pattern = xtreamForm(url);
    // Falls back on the row's own source, which may itself be absent.
    if (!pattern) pattern = source;
  } else {
    pattern = source;
  }
  // Reached without a pattern only for the xtream and unrecognised types; the other branches end
  // in shiftForm.
  if (!pattern) return std::nullopt;
  return fillCatchupTemplate(*pattern, start, stop, now);
}

std::optional<QString> buildCatchupUrl(const Channel &row, const QDateTime &start, const QDateTime &stop) {
  return buildCatchupUrl(row, start, stop, QDateTime::currentDateTime());
}

namespace {

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// "Y", "m", "d", "H", "M", "S" of the local time; every other character as it is.
QString datePattern(const QString &pattern, const QDateTime &at) {
  const QDateTime local = at.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  QString out;
  out.reserve(pattern.size() * 2);
  for (const QChar c : pattern) {
    switch (c.unicode()) {
      case u'Y': out += QString::number(d.year()); break;
      case u'm': out += two(d.month()); break;
      case u'd': out += two(d.day()); break;
      case u'H': out += two(t.hour()); break;
      case u'M': out += two(t.minute()); break;
      case u'S': out += two(t.second()); break;
      default: out += c;
    }
  }
  return out;
}

// A missing, empty, unreadable or zero argument becomes 1, so the callers cannot divide by zero.
std::int64_t divisor(const QString &argument, bool present) {
  if (!present) return 1;
  bool ok = false;
  const qlonglong v = argument.toLongLong(&ok);
  return ok && v != 0 ? v : 1;
}

std::int64_t unixSeconds(const QDateTime &t) {
  const qint64 ms = t.toMSecsSinceEpoch();
  return ms / 1000;  // truncates toward zero
}

}  // namespace

QString fillCatchupTemplate(const QString &pattern, const QDateTime &start, const QDateTime &stop,
                            const QDateTime &now) {
  // Group 1 is the name and group 2 the text after the colon. Names hold letters only, so
  // "{my_id}" is not matched and is copied as ordinary text.
  static const QRegularExpression placeholder(QStringLiteral("\\$?\\{([A-Za-z]+)(?::([^}]*))?\\}"));
  const std::int64_t duration = start.msecsTo(stop) / 1000;
  const std::int64_t offset = start.msecsTo(now) / 1000;
  const QDateTime localStart = start.toLocalTime();
  QString out;
  out.reserve(pattern.size() + 32);
  // End of the previous placeholder; the text between it and the next match is copied unchanged.
  qsizetype last = 0;
  auto it = placeholder.globalMatch(pattern);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(pattern).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const QString name = m.captured(1);
    // Tells "{utc}" from "{utc:}": the second has an empty argument, takes the date path and
    // yields no text.
    const bool hasArg = m.capturedStart(2) >= 0;
    const QString arg = m.captured(2);
    auto timeValue = [&](const QDateTime &t) {
      return hasArg ? datePattern(arg, t) : QString::number(unixSeconds(t));
    };
    // Names are case-sensitive, as "M" is minutes and "m" the month. Division drops the remainder:
    // 5430 seconds with "{duration:60}" gives 90.
    if (name == QStringLiteral("duration"))
      out += QString::number(duration / divisor(arg, hasArg));
    else if (name == QStringLiteral("offset"))
      out += QString::number(offset / divisor(arg, hasArg));
    else if (name == QStringLiteral("Y"))
      out += QString::number(localStart.date().year());
    else if (name == QStringLiteral("m"))
      out += two(localStart.date().month());
    else if (name == QStringLiteral("d"))
      out += two(localStart.date().day());
    else if (name == QStringLiteral("H"))
      out += two(localStart.time().hour());
    else if (name == QStringLiteral("M"))
      out += two(localStart.time().minute());
    else if (name == QStringLiteral("S"))
      out += two(localStart.time().second());
    else if (name == QStringLiteral("utc") || name == QStringLiteral("start"))
      out += timeValue(start);
    else if (name == QStringLiteral("utcend") || name == QStringLiteral("end"))
      out += timeValue(stop);
    else if (name == QStringLiteral("lutc") || name == QStringLiteral("now") ||
             name == QStringLiteral("timestamp"))
      out += timeValue(now);
    else
      out += m.captured(0);
  }
  // Copies the tail, or the whole pattern when nothing matched.
  out += QStringView(pattern).mid(last);
  return out;
}

std::optional<Channel> catchupLinkFor(const MergedChannel &channel, const QDateTime &start) {
  for (const StreamLink &link : channel.links) {
    // A link whose status is not known yet stays a candidate.
    if (const auto status = link.status(); status && status->isBroken()) continue;
    if (catchupAvailable(*link.channel, start)) return *link.channel;
  }
  return std::nullopt;
}

}  // namespace solvane
