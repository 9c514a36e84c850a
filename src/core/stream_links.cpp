/*
 * Judges and masks links by scanning the text as written, without building a URL object, so odd
 * links keep their exact spelling. redactUrl walks from left to right through scheme, authority,
 * path, query and fragment, with pos at the first character not yet written. redactLinks finds the
 * links inside longer text and passes each one to redactUrl. The helpers take views, so the
 * caller's text must outlive the call.
 */
#include "core/stream_links.h"

#include <QList>

namespace solvane {
namespace {

const QString kHidden = QStringLiteral("***");

bool isSchemeChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '-' ||
         u == '.';
}

bool isLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The length of the scheme before the first "://", or -1 when the text does
// not begin with one.
qsizetype schemeLength(QStringView url) {
  const qsizetype mark = url.indexOf(QLatin1String("://"));
  // A mark at 0, as in "://h", means an empty scheme; -1 means there is no mark.
  if (mark <= 0 || !isLetter(url[0])) return -1;
  for (qsizetype i = 1; i < mark; ++i)
    if (!isSchemeChar(url[i])) return -1;
  return mark;
}

// Gives the text's size when none of the characters occurs, so callers can slice up to the result
// without a special case.
qsizetype firstOf(QStringView text, qsizetype from, QLatin1String chars) {
  for (qsizetype i = from; i < text.size(); ++i)
    if (QLatin1String(chars).contains(text[i])) return i;
  return text.size();
}

// A stream id with an optional extension: "123", "123.ts".
bool isNumberedFile(QStringView segment) {
  // i stops at the first character that is not a digit: 3 for "123.ts", which passes. "123." and
  // "12a" fail.
  qsizetype i = 0;
  while (i < segment.size() && isDigit(segment[i])) ++i;
  if (i == 0) return false;
  if (i == segment.size()) return true;
  if (segment[i] != u'.' || i + 1 == segment.size()) return false;
  for (qsizetype j = i + 1; j < segment.size(); ++j)
    if (!isLetter(segment[j]) && !isDigit(segment[j])) return false;
  return true;
}

QString redactPath(QStringView path) {
  QList<QStringView> segments = path.split(u'/');
  // segments[0] is what comes before the first slash (empty for "/...").
  bool account = false;
  // "/live/a/b/1.ts" splits into five segments: "", "live", "a", "b" and "1.ts". The account is
  // then at 2 and 3.
  if (segments.size() >= 5) {
    for (const char *prefix : {"live", "movie", "series", "timeshift"}) {
      if (segments[1].compare(QLatin1String(prefix), Qt::CaseInsensitive) == 0) account = true;
    }
  }
  qsizetype first = 2;
  // "/a/b/123.ts" has four segments and the account at 1 and 2. The number is required so that a
  // plain path such as "/tv/news/index.m3u8" stays readable.
  if (!account && segments.size() == 4 && isNumberedFile(segments[3])) {
    account = true;
    first = 1;
  }
  if (!account) return path.toString();
  QString out;
  out.reserve(path.size());
  for (qsizetype i = 0; i < segments.size(); ++i) {
    if (i > 0) out += u'/';
    // Empty segments stay empty, so doubled slashes survive.
    const bool hidden = (i == first || i == first + 1) && !segments[i].isEmpty();
    out += hidden ? QStringView(kHidden) : segments[i];
  }
  return out;
}

void appendRedactedQuery(QString &out, QStringView query) {
  bool firstPart = true;
  for (const QStringView part : query.split(u'&')) {
    if (!firstPart) out += u'&';
    firstPart = false;
    // The first "=" ends the name, so a value with its own "=" is hidden whole. "a=1&b&c=" becomes
    // "a=***&***&c=".
    const qsizetype eq = part.indexOf(u'=');
    if (eq < 0) {
      if (!part.isEmpty()) out += kHidden;
    } else {
      out += part.first(eq + 1);
      if (eq + 1 < part.size()) out += kHidden;
    }
  }
}

}  // namespace

bool isAllowedStreamUrl(QStringView url) {
  for (const QChar c : url)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  const qsizetype s = schemeLength(url);
  if (s < 0) return false;
  const QStringView scheme = url.first(s);
  const auto is = [&](const char *name) {
    return scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
  };
  const bool web = is("http") || is("https");
  if (!web && !is("udp") && !is("rtp")) return false;
  const qsizetype from = s + 3;
  QStringView authority = url.sliced(from, firstOf(url, from, QLatin1String("/?#")) - from);
  // Drops the user part: "u:p@h:80" leaves "h:80". Without an "@" the index is -1 and the slice
  // starts at 0, which keeps everything.
  authority = authority.sliced(authority.lastIndexOf(u'@') + 1);
  // A bracketed IPv6 address has colons of its own, so it is handled before the port search. An
  // index above 1 means the brackets are not empty.
  if (authority.startsWith(u'[')) return authority.indexOf(u']') > 1;
  const qsizetype port = authority.indexOf(u':');
  const QStringView host = port < 0 ? authority : authority.first(port);
  // "udp://@:1234" receives on a local port: a network stream without a host.
  return !host.isEmpty() || (!web && port >= 0 && port + 1 < authority.size());
}

QString redactUrl(QStringView url) {
  QString out;
  out.reserve(url.size() + 8);
  qsizetype pos = 0;
  if (const qsizetype s = schemeLength(url); s >= 0) {
    pos = s + 3;
    out += url.first(pos);
    const qsizetype end = firstOf(url, pos, QLatin1String("/?#"));
    const QStringView authority = url.sliced(pos, end - pos);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at > 0) {
      out += kHidden;
      out += authority.sliced(at);
    } else {
      out += authority;
    }
    pos = end;
  }
  // Without a scheme pos is still 0, and the text up to "?" or "#" is treated as a path.
  const qsizetype pathEnd = firstOf(url, pos, QLatin1String("?#"));
  out += redactPath(url.sliced(pos, pathEnd - pos));
  pos = pathEnd;
  if (pos < url.size() && url[pos] == u'?') {
    const qsizetype queryEnd = firstOf(url, pos, QLatin1String("#"));
    out += u'?';
    appendRedactedQuery(out, url.sliced(pos + 1, queryEnd - pos - 1));
    pos = queryEnd;
  }
  // A fragment carries tokens as often as a query does ("#token=...").
  if (pos < url.size()) {
    out += u'#';
    appendRedactedQuery(out, url.sliced(pos + 1));
  }
  return out;
}

QString redactLinks(QStringView text) {
  QString out;
  // Text before copied is already in out; search is where the next "://" is looked for. They
  // differ after a mark without a scheme.
  qsizetype copied = 0;
  qsizetype search = 0;
  while (true) {
    const qsizetype mark = text.indexOf(QLatin1String("://"), search);
    if (mark < 0) break;
    qsizetype start = mark;
    while (start > copied && isSchemeChar(text[start - 1])) --start;
    while (start < mark && !isLetter(text[start])) ++start;
    qsizetype end = mark + 3;
    while (end < text.size() && !text[end].isSpace() && !QLatin1String("\"'<>").contains(text[end])) ++end;
    // Punctuation that closes a sentence or a bracket is not part of the link.
    while (end > mark + 3 && QLatin1String(").,;").contains(text[end - 1])) --end;
    if (start == mark) {
      // No scheme here: the mark is passed over, and its text is copied later with what follows.
      search = mark + 3;
      continue;
    }
    out += text.sliced(copied, start - copied);
    out += redactUrl(text.sliced(start, end - start));
    copied = end;
    search = end;
  }
  // A masked link always moves copied past 0, so 0 means there was none.
  if (copied == 0) return text.toString();
  out += text.sliced(copied);
  return out;
}

}  // namespace solvane
