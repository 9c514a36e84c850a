/*
 * Turns channel names into comparison keys, initials and colours, and tvg ids into a comparable
 * form. A name key is made by a chain of passes, each taking the previous one's output:
 * lower-casing comes first because the later passes match only lower-case letters, and dropping
 * all but letters and digits comes last because the quality pass needs the separators. The
 * pattern-based route and the initials share one set of compiled expressions, while the
 * hand-written route scans the text directly.
 */
#include "core/name_keys.h"

#include "core/white_space.h"

#include <QRegularExpression>

namespace solvane {
namespace {

// Supplies the square brackets itself, so the rule text must be the inside of a character class.
// It is a literal, to be joined with its neighbours.
#define SOLVANE_SPACE "[" SOLVANE_RULE_SPACE "]"

struct Patterns {
  QRegularExpression brackets{QStringLiteral(R"(\[[^\]]*\])")};
  QRegularExpression resolution{
      QStringLiteral(R"(\()" SOLVANE_SPACE R"(*[0-9]{3,4}[pi])" SOLVANE_SPACE R"(*\))")};
  // The separator in front is consumed, but the one behind is only looked at, so it can open the
  // next match: in "hd fhd" both words go.
  QRegularExpression quality{QStringLiteral(
      R"((^|[^\p{L}\p{N}])(uhd|fhd|hd|sd|4k|8k|hevc|h265|[0-9]{3,4}[pi])(?=$|[^\p{L}\p{N}]))")};
  QRegularExpression nonWord{QStringLiteral(R"([^\p{L}\p{N}]+)")};

  QRegularExpression initialsParts{QStringLiteral(R"(\[[^\]]*\]|\([^)]*\))")};
  // Initials are taken from the name in its original case, hence the case-insensitive match.
  QRegularExpression initialsQuality{QStringLiteral(R"(\b(?:HD|FHD|UHD|SD|4K|1080p|720p|480p)\b)"),
                                     QRegularExpression::CaseInsensitiveOption};
  QRegularExpression initialsSplit{QStringLiteral(R"((?:)" SOLVANE_SPACE R"(|[\-_.|/])+)")};

  Patterns() {
    for (auto *p :
         {&brackets, &resolution, &quality, &nonWord, &initialsParts, &initialsQuality, &initialsSplit}) {
      // Compiles the expressions now rather than during the first searches.
      p->optimize();
    }
  }
};

const Patterns &patterns() {
  static const Patterns instance;
  return instance;
}

// The first `count` code points of `text`.
QString leadingCodePoints(const QString &text, int count) {
  // Surrogate pairs are stepped over whole, so the cut never splits one; an unpaired surrogate
  // counts as one.
  qsizetype end = 0;
  for (int i = 0; i < count && end < text.size(); ++i) {
    end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2
                                                                                                          : 1;
  }
  return text.left(end);
}

// Length in code units of the code point at i, and the code point.
inline qsizetype codePointAt(const QString &s, qsizetype i, char32_t *cp) {
  // Needs i inside the text. An unpaired surrogate is returned as it stands, and being neither
  // letter nor number it is later dropped from the key.
  const QChar c = s.at(i);
  if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
    *cp = QChar::surrogateToUcs4(c, s.at(i + 1));
    return 2;
  }
  *cp = c.unicode();
  return 1;
}

// Agrees with \p{L} and \p{N} in the patterns; the ASCII branch only saves the table lookup.
inline bool isLetterOrNumber(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  return QChar::isLetterOrNumber(cp);
}

inline bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// Each pass below writes into a buffer of the input's size (no pass makes
// the text longer) and cuts it to what was written.
class Writer {
 public:
  // The put methods do not check bounds, so the capacity must cover everything written. The raw
  // pointers hold because the string is not resized again until take(), after which the writer is
  // spent.
  explicit Writer(qsizetype capacity) {
    out_.resize(capacity);
    at_ = out_.data();
    begin_ = at_;
  }
  void put(QChar c) { *at_++ = c; }
  void put(const QChar *from, qsizetype n) {
    for (qsizetype k = 0; k < n; ++k) *at_++ = from[k];
  }
  QString take() {
    out_.truncate(at_ - begin_);
    return std::move(out_);
  }

 private:
  QString out_;
  QChar *begin_ = nullptr;
  QChar *at_ = nullptr;
};

// Lower case; ASCII text without a detour through the Unicode tables.
QString lowerCase(const QString &s) {
  const QChar *p = s.constData();
  for (qsizetype i = 0; i < s.size(); ++i) {
    // One non-ASCII character hands over the whole string, as Unicode lower-casing can lengthen
    // text beyond a Writer's capacity.
    if (p[i].unicode() >= 0x80) return s.toLower();
  }
  Writer w(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = p[i].unicode();
    w.put(QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c));
  }
  return w.take();
}

// "[...]" -> ' '. A '[' without a later ']' stays.
QString replaceBracketParts(const QString &s) {
  // Being before the last ']' guarantees that the search below finds one. In "a[b]c[d" the last is
  // at 3, so the '[' at 1 is replaced and the one at 5 stays: "a c[d".
  const qsizetype lastClose = s.lastIndexOf(QLatin1Char(']'));
  if (lastClose < 0 || !s.contains(QLatin1Char('['))) return s;
  Writer w(s.size());
  const QChar *p = s.constData();
  qsizetype i = 0;
  while (i < s.size()) {
    if (p[i] == QLatin1Char('[') && i < lastClose) {
      i = s.indexOf(QLatin1Char(']'), i + 1) + 1;
      w.put(QLatin1Char(' '));
    } else {
      w.put(p[i++]);
    }
  }
  return w.take();
}

// "(" space* 3-4 ASCII digits [pi] space* ")" at i: the end of the match, or -1.
qsizetype resolutionEnd(const QString &s, qsizetype i) {
  qsizetype j = i + 1;
  const qsizetype n = s.size();
  while (j < n && isRuleSpace(s.at(j))) ++j;
  // Counting stops at five digits, enough to reject a longer run. For "(1080p)" at 0, digits is 1
  // and j stops at 5, a count of 4, and the result is 7.
  const qsizetype digits = j;
  while (j < n && isAsciiDigit(s.at(j)) && j - digits < 5) ++j;
  if (j - digits < 3 || j - digits > 4 || j >= n ||
      (s.at(j) != QLatin1Char('p') && s.at(j) != QLatin1Char('i')))
    return -1;
  ++j;
  while (j < n && isRuleSpace(s.at(j))) ++j;
  return j < n && s.at(j) == QLatin1Char(')') ? j + 1 : -1;
}

QString replaceResolutions(const QString &s) {
  if (!s.contains(QLatin1Char('('))) return s;
  Writer w(s.size());
  const QChar *p = s.constData();
  qsizetype i = 0;
  while (i < s.size()) {
    const qsizetype end = p[i] == QLatin1Char('(') ? resolutionEnd(s, i) : -1;
    if (end > 0) {
      w.put(QLatin1Char(' '));
      i = end;
    } else {
      // After a failed match only the '(' is copied, so a match can still start at the next
      // character: "((720p)" becomes "( ".
      w.put(p[i++]);
    }
  }
  return w.take();
}

bool letterOrNumberAt(const QString &s, qsizetype i) {
  char32_t cp;
  codePointAt(s, i, &cp);
  return isLetterOrNumber(cp);
}

// The end of a quality word starting at i that is followed by the end or by a
// character that is neither letter nor digit, or -1.
qsizetype qualityWordEnd(const QString &s, qsizetype i) {
  const qsizetype n = s.size();
  // Reads past the end give 0, which equals no letter or digit, so the comparisons below need no
  // bounds checks.
  const auto at = [&](qsizetype k) { return k < n ? s.at(k).unicode() : char16_t(0); };
  const auto word = [&](const char *w) {
    qsizetype k = 0;
    while (w[k] && at(i + k) == char16_t(w[k])) ++k;
    return w[k] ? qsizetype(-1) : i + k;
  };
  qsizetype end = -1;
  switch (at(i)) {
    case 'u': end = word("uhd"); break;
    case 'f': end = word("fhd"); break;
    case 's': end = word("sd"); break;
    // None of these words is a prefix of another, so the order of the attempts does not affect the
    // result.
    case 'h':
      end = word("hd");
      if (end < 0) end = word("hevc");
      if (end < 0) end = word("h265");
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      if ((at(i) == '4' || at(i) == '8') && at(i + 1) == 'k') {
        end = i + 2;  // no resolution can start with a digit and 'k'
        break;
      }
      qsizetype k = i;
      while (k < n && isAsciiDigit(s.at(k)) && k - i < 5) ++k;
      if (k - i >= 3 && k - i <= 4 && (at(k) == 'p' || at(k) == 'i')) end = k + 1;
      break;
    }
    default: return -1;
  }
  // Only the far side is checked here, which rejects "hdmi"; the caller must make sure that a
  // separator or the start of the text comes before i.
  if (end < 0 || (end < n && letterOrNumberAt(s, end))) return -1;
  return end;
}

QString replaceQualityWords(const QString &s) {
  const qsizetype n = s.size();
  Writer w(n);
  const QChar *p = s.constData();
  qsizetype i = 0;
  // At the start of the text no separator is needed, so this case is handled apart from the loop.
  if (const qsizetype end = n > 0 ? qualityWordEnd(s, 0) : -1; end > 0) {
    w.put(QLatin1Char(' '));
    i = end;
  }
  while (i < n) {
    char32_t cp;
    const qsizetype len = codePointAt(s, i, &cp);
    // Separator and word together become one space. The scan resumes on the character after the
    // word, which may be the separator of the next one. In "xhd" the 'x' is a letter, so "hd" is
    // not tried and stays.
    if (!isLetterOrNumber(cp) && i + len < n) {
      if (const qsizetype end = qualityWordEnd(s, i + len); end > 0) {
        w.put(QLatin1Char(' '));
        i = end;
        continue;
      }
    }
    w.put(p + i, len);
    i += len;
  }
  return w.take();
}

// Also removes the spaces left by the earlier passes. They were needed until now: "a[x]hd" becomes
// "a hd" and then "a", whereas without the space "ahd" would remain.
QString keepLettersAndDigits(const QString &s) {
  Writer w(s.size());
  const QChar *p = s.constData();
  for (qsizetype i = 0; i < s.size();) {
    char32_t cp;
    const qsizetype len = codePointAt(s, i, &cp);
    if (isLetterOrNumber(cp)) w.put(p + i, len);
    i += len;
  }
  return w.take();
}

}  // namespace

namespace detail {

// A rule changed here must change in the hand-written passes too, or the two routes give different
// keys.
QString normalizeChannelNameByPatterns(const QString &name) {
  const Patterns &p = patterns();
  const QString blank = QStringLiteral(" ");
  QString s = name.toLower();
  s.replace(p.brackets, blank);
  s.replace(p.resolution, blank);
  s.replace(p.quality, blank);
  s.remove(p.nonWord);
  return s;
}

}  // namespace detail

// The same four rules as normalizeChannelNameByPatterns, by hand: one linear
// pass each instead of a regular-expression search, since the key is taken of
// every channel row.
QString normalizeChannelName(const QString &name) {
  // "[VIP] Sport 1 (1080p) FHD" ends as "sport1". A name made up only of removed parts, such as
  // "HD", gives an empty key.
  QString s = lowerCase(name);
  s = replaceBracketParts(s);
  s = replaceResolutions(s);
  s = replaceQualityWords(s);
  return keepLettersAndDigits(s);
}

QString normalizeTvgId(const QString &tvgId) {
  const qsizetype at = tvgId.indexOf(QLatin1Char('@'));
  return (at < 0 ? tvgId : tvgId.left(at)).trimmed().toLower();
}

// Two or more words give the first character of the first two, "Blue Sky HD" being "BS"; a single
// word gives its first two, "Arena" being "AR". Upper-casing comes last and may lengthen the
// result, as with a sharp s.
QString channelInitials(const QString &name) {
  const Patterns &p = patterns();
  const QString blank = QStringLiteral(" ");
  QString cleaned = name;
  cleaned.replace(p.initialsParts, blank);
  cleaned.replace(p.initialsQuality, blank);
  cleaned = cleaned.trimmed();
  // Skipping empty parts matters for names that start with a separator, where the first word would
  // otherwise be empty.
  const QStringList words = cleaned.split(p.initialsSplit, Qt::SkipEmptyParts);
  QString result;
  if (words.size() >= 2) {
    result = leadingCodePoints(words[0], 1) + leadingCodePoints(words[1], 1);
  } else if (words.size() == 1) {
    result = leadingCodePoints(words[0], 2);
  } else {
    // Cleaning removed everything, so the raw name is used: "HD" gives "H", and a blank name "?".
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    result = leadingCodePoints(trimmed, 1);
  }
  return result.toUpper();
}

// The hash depends on the exact text, case included: "AB" gives 65 * 31 + 66 = 2081. Unsigned
// wrap-around is well defined and the mask keeps 31 bits, so a name keeps its colour between runs
// as long as the table is unchanged. An empty name takes the first colour.
std::uint32_t colorForName(const QString &name) {
  std::uint32_t h = 0;
  for (const QChar c : name) h = (h * 31u + c.unicode()) & 0x7FFFFFFFu;
  return kNameColors[h % kNameColors.size()];
}

}  // namespace solvane
