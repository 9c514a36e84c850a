#include "data/m3u/m3u_parser.h"

#include "core/stream_links.h"
#include "core/white_space.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace solvane {

QString M3uEntry::toString() const {
  QString s = u"M3uEntry("_qs;
  s += name().toString();
  s += u", ";
  s += url().toString();
  s += u')';
  return s;
}

bool operator==(const M3uEntry &a, const M3uEntry &b) {
#define SOLVANE_SAME_MEMBER(kind, member, Member, column) \
  SOLVANE_IF_MEMBER_##kind(SOLVANE_IF_ENTRY_##kind(if (!(a.member == b.member)) return false;))
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_SAME_MEMBER)
#undef SOLVANE_SAME_MEMBER
  return a.texts() == b.texts();
}

M3uFormatException::M3uFormatException(QString message)
    : message_(std::move(message)), what_(toString().toUtf8()) {}

QString M3uFormatException::toString() const { return u"M3uFormatException: "_qs + message_; }

namespace {

QByteArrayView withoutMark(QByteArrayView bytes) {
  if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) return bytes.sliced(3);
  return bytes;
}

// The text of a line that is not valid UTF-8: lenient UTF-8 when that
// yields fewer replacement characters than other non-ASCII characters, else
// Latin-1. A mark at its start stays a character.
QString decodeInvalidLine(QByteArrayView line) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(line);
  qsizetype replaced = 0;
  qsizetype other = 0;
  for (QChar c : std::as_const(text)) {
    if (c.unicode() == 0xFFFD)
      ++replaced;
    else if (c.unicode() > 0x7F)
      ++other;
  }
  if (replaced < other) return text;
  return QString::fromLatin1(line);
}

// Where the line that starts at p ends, and where the next one starts: lines
// end at a line feed, a carriage return and line feed, or a lone carriage return.
struct LineBreak {
  const char *end;
  const char *next;
};
inline LineBreak lineBreakFrom(const char *p, const char *end, const char *&nextLf, const char *&nextCr) {
  const auto findFrom = [end](const char *from, char c) {
    const void *hit = std::memchr(from, c, std::size_t(end - from));
    return hit ? static_cast<const char *>(hit) : end;
  };
  if (nextLf < p) nextLf = findFrom(p, '\n');
  if (nextCr < p) nextCr = findFrom(p, '\r');
  const char *lineEnd = std::min(nextLf, nextCr);
  const char *next = lineEnd + 1;
  if (lineEnd == nextCr && nextCr + 1 == nextLf) next = nextLf + 1;
  return {lineEnd, next};
}

}  // namespace

QString decodeM3uBytes(QByteArrayView bytes) {
  bytes = withoutMark(bytes);
  // A second mark stays in the text; the parser drops a leading one.
  QStringDecoder strict(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  if (bytes.isValidUtf8()) return strict.decode(bytes);
  // Line by line: a few broken bytes decide only for their own line.
  QString out;
  out.reserve(bytes.size());
  const char *p = bytes.data();
  const char *const end = p + bytes.size();
  const char *nextLf = nullptr;
  const char *nextCr = nullptr;
  while (p < end) {
    const LineBreak br = lineBreakFrom(p, end, nextLf, nextCr);
    const QByteArrayView line(p, br.end - p);
    if (line.isValidUtf8())
      out += strict.decode(line);
    else
      out += decodeInvalidLine(line);
    out += QLatin1StringView(br.end, std::min(br.next, end) - br.end);
    p = br.next;
  }
  return out;
}

namespace {

// The reader scans the encoded bytes and converts only the fields it keeps.
// Delimiters are ASCII, and ASCII bytes never occur inside a multi-byte
// UTF-8 sequence, so cutting the bytes at them equals cutting the text.

// Byte length of the white-space character at p (0 when there is none);
// the same characters as isRuleSpace.
inline int spaceAt(const char *p, const char *end) {
  const auto c = uchar(*p);
  if (c < 0x80) return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
  const qsizetype left = end - p;
  if (c == 0xC2 && left >= 2) return (uchar(p[1]) == 0x85 || uchar(p[1]) == 0xA0) ? 2 : 0;
  if (left < 3 || c < 0xE1 || (c > 0xE3 && c != 0xEF)) return 0;
  const auto b1 = uchar(p[1]);
  const auto b2 = uchar(p[2]);
  if (c == 0xEF) return (b1 == 0xBB && b2 == 0xBF) ? 3 : 0;
  if (c == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (c == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  if (b1 == 0x80) return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
  return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
}

// Byte length of the white-space character that ends just before `end`.
inline int spaceBefore(const char *begin, const char *end) {
  const auto c = uchar(end[-1]);
  if (c < 0x80) return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
  for (int len = 2; len <= 3; ++len) {
    if (end - begin >= len && spaceAt(end - len, end) == len) return len;
  }
  return 0;
}

struct Span {
  const char *p = nullptr;
  qsizetype n = 0;

  bool empty() const { return n == 0; }
  const char *end() const { return p + n; }
  Span from(const char *q) const { return {q, p + n - q}; }
  Span until(const char *q) const { return {p, q - p}; }
  const char *find(char c) const { return findByte(p, n, c); }

  // Spans are short (an attribute, a line): inline beats a call to memchr.
  static const char *findByte(const char *p, qsizetype n, char c) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, needle))) return p + i + __builtin_ctz(hits);
    }
#endif
    for (; i < n; ++i) {
      if (p[i] == c) return p + i;
    }
    return nullptr;
  }

  // The first byte that is a or b.
  static const char *findEither(const char *p, qsizetype n, char a, char b) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i na = _mm_set1_epi8(a);
    const __m128i nb = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
      const __m128i eq = _mm_or_si128(_mm_cmpeq_epi8(v, na), _mm_cmpeq_epi8(v, nb));
      if (const int hits = _mm_movemask_epi8(eq)) return p + i + __builtin_ctz(hits);
    }
#endif
    for (; i < n; ++i) {
      if (p[i] == a || p[i] == b) return p + i;
    }
    return nullptr;
  }
};

class Reader;

// The entry list of a large playlist spans many megabytes of fresh memory,
// written once from start to end; backing it with large pages spares a page
// fault for every 4 KiB of it.
void adviseLargeBlock(void *data, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kLarge = 2 << 20;
  if (bytes < 4 * kLarge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
  if (end > begin)
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // a hint: failure is harmless
#else
  Q_UNUSED(data);
  Q_UNUSED(bytes);
#endif
}

// No byte of s has its high bit set; eight bytes at a time.
inline bool isAscii(Span s) {
  std::uint64_t any = 0;
  qsizetype i = 0;
  for (; i + 8 <= s.n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.p + i, 8);
    any |= word;
  }
  for (; i < s.n; ++i) any |= uchar(s.p[i]);
  return (any & 0x8080808080808080u) == 0;
}

constexpr std::uint64_t kByteOnes = 0x0101010101010101u;
constexpr std::uint64_t kByteHighs = 0x8080808080808080u;

// Whether every byte of `w` is printable ASCII (0x20 to 0x7E). A byte out of
// range may spoil the test of those above it, never that of the lowest one.
constexpr bool allPrintable(std::uint64_t w) {
  return (((w - 0x20 * kByteOnes) | (w + kByteOnes) | w) & kByteHighs) == 0;
}

constexpr auto kKeyChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  return t;
}();

inline bool isKeyChar(uchar c) { return kKeyChars[c]; }

// The attribute keys the reader uses; others are read and dropped.
enum Key {
  kTvgId,
  kTvgName,
  kTvgLogo,
  kLogo,
  kGroupTitle,
  kTvgLanguage,
  kTvgCountry,
  kHttpUserAgent,
  kUserAgent,
  kHttpReferrer,
  kHttpReferer,
  kCatchup,
  kCatchupType,
  kCatchupDays,
  kTvgRec,
  kTimeshift,
  kCatchupSource,
  kUrlTvg,
  kXTvgUrl,
  kTvgUrl,
  kKeyCount
};

constexpr const char *kKeyNames[kKeyCount] = {
    "tvg-id",       "tvg-name",       "tvg-logo",        "logo",         "group-title",
    "tvg-language", "tvg-country",    "http-user-agent", "user-agent",   "http-referrer",
    "http-referer", "catchup",        "catchup-type",    "catchup-days", "tvg-rec",
    "timeshift",    "catchup-source", "url-tvg",         "x-tvg-url",    "tvg-url",
};

// Candidates by length, so that a key is compared with one to four names.
constexpr auto kKeysByLength = [] {
  std::array<std::array<std::int8_t, 5>, 16> t{};
  for (auto &row : t) row.fill(-1);
  for (int k = 0; k < kKeyCount; ++k) {
    auto &row = t[std::char_traits<char>::length(kKeyNames[k])];
    *std::find(row.begin(), row.end(), -1) = std::int8_t(k);
  }
  return t;
}();

// The names zero-padded to 16 bytes as two words in memory order.
constexpr auto kPaddedKeys = [] {
  std::array<std::array<std::uint64_t, 2>, kKeyCount> t{};
  for (int k = 0; k < kKeyCount; ++k) {
    const std::size_t n = std::char_traits<char>::length(kKeyNames[k]);
    for (std::size_t b = 0; b < n; ++b) {
      const std::size_t shift = std::endian::native == std::endian::little ? 8 * (b % 8) : 8 * (7 - b % 8);
      t[k][b / 8] |= std::uint64_t(uchar(kKeyNames[k][b])) << shift;
    }
  }
  return t;
}();

int keyOf(Span key) {
  if (key.n > 15) return -1;
  char lower[16] = {};
  for (qsizetype i = 0; i < key.n; ++i) {
    const char c = key.p[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  std::uint64_t words[2];
  std::memcpy(words, lower, 16);
  for (const std::int8_t k : kKeysByLength[std::size_t(key.n)]) {
    if (k < 0) break;
    if (kPaddedKeys[k][0] == words[0] && kPaddedKeys[k][1] == words[1]) return k;
  }
  return -1;
}

// The attributes of one line: the first occurrence of each key, its value
// trimmed, as spans of the playlist bytes.
struct Attributes {
  std::array<Span, kKeyCount> values;
  std::uint32_t present = 0;  // bit k: values[k] holds a value

  void clear() { present = 0; }
  bool has(Key k) const { return present & (1u << k); }
  std::optional<Span> raw(Key k) const { return has(k) ? std::optional<Span>(values[k]) : std::nullopt; }
  void set(int k, Span v) {
    values[k] = v;
    present |= 1u << k;
  }
};

// Reads UTF-8 only: a line that is not valid UTF-8 is decoded on its own
// (decodeInvalidLine) and read as the UTF-8 of that text.
class Reader {
 public:
  // `validUtf8`: the bytes are UTF-8 without a malformed sequence.
  Reader(QByteArrayView bytes, bool validUtf8) : bytes_(bytes), validUtf8_(validUtf8) {}

  M3uPlaylist read() {
    const char *p = bytes_.data();
    const char *end = p + bytes_.size();
    // One entry per address line. Reserving up front spares the allocator
    // from consolidating its free lists at every growth of a large vector,
    // and the program from holding the old and the new block at once. The
    // lines of the first 256 KiB, scaled to the whole, stand for all of them
    // (a large playlist is read from memory only once that way); the byte
    // bound keeps a text of short junk lines from reserving far more than
    // the input.
    const auto size = std::size_t(end - p);
    const std::size_t sample = std::min<std::size_t>(size, 256 << 10);
    std::size_t addresses = 0;
    for (const char *q = p, *stop = p + sample; q < stop;) {
      const char *lineEnd = static_cast<const char *>(std::memchr(q, '\n', std::size_t(stop - q)));
      if (!lineEnd) lineEnd = stop;
      while (q < lineEnd && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
      if (q < lineEnd && *q != '#') ++addresses;
      if (lineEnd == stop) break;
      q = lineEnd + 1;
    }
    if (sample < size) addresses = std::size_t(double(addresses) * double(size) / double(sample) * 1.05);
    playlist_.entries.reserve(std::min(addresses + 16, size / 16 + 16));
    adviseLargeBlock(playlist_.entries.data(), playlist_.entries.capacity() * sizeof(M3uEntry));
    // The next line feed and carriage return are each found once.
    const char *nextLf = nullptr;
    const char *nextCr = nullptr;
    bool first = true;
    while (p < end) {
      const LineBreak br = lineBreakFrom(p, end, nextLf, nextCr);
      Span line{p, br.end - p};
      p = br.next;
      const bool firstLine = std::exchange(first, false);
      // Decoding grows a line (Latin-1) or shrinks it to no less than 3/4.
      if (line.n > kM3uMaxLineBytes / 3 * 4 + 4) {
        refuse(line);
        continue;
      }
      const bool converted = !validUtf8_ && !QByteArrayView(line.p, line.n).isValidUtf8();
      if (converted) {
        lineBuffer_ = decodeInvalidLine(QByteArrayView(line.p, line.n)).toUtf8();
        line = Span{lineBuffer_.constData(), lineBuffer_.size()};
      }
      if (line.n > kM3uMaxLineBytes) {
        refuse(line);
        continue;
      }
      if (firstLine && line.n >= 3 && std::memcmp(line.p, "\xEF\xBB\xBF", 3) == 0)
        line = line.from(line.p + 3);
      if (!sawText_) noteFirstText(line);
      holdLine_ = false;
      handleLine(line);
      // Pending values of the line point into its decoded text.
      if (converted && holdLine_) held_.push_back(std::move(lineBuffer_));
    }
    if (playlist_.entries.empty()) {
      if (!sawHeader_ && !sawInfo_ && markup_) throw M3uFormatException(kNotM3uMessage);
      if (!sawHeader_ && !sawTag_) throw M3uFormatException(kNotM3uMessage);
      if (!sawHeader_) throw M3uFormatException(kNoEntriesMessage);
    } else if (!sawHeader_ && !sawInfo_ && markup_) {
      // An error page (HTML or JSON) served with a success status must
      // not pass as a header-less list of addresses.
      throw M3uFormatException(kNotM3uMessage);
    }
    return std::move(playlist_);
  }

 private:
  // A line beyond the bound is left out whole. An address line takes its
  // pending values with it, so they reach no other address.
  void refuse(Span line) {
    ++playlist_.refusedLines;
    if (!sawText_) noteFirstText(line);
    const char *q = line.p;
    while (q < line.end() && spaceAt(q, line.end())) ++q;
    if (q < line.end() && *q != '#') clearPending();
  }

  // Whether the text, from its start, opens with markup ('<' or '{'):
  // an error page, not a playlist. Blanks and marks before it do not count.
  void noteFirstText(Span line) {
    const char *q = line.p;
    while (q < line.end()) {
      const int n = spaceAt(q, line.end());
      if (!n) break;
      q += n;
    }
    if (q == line.end()) return;
    sawText_ = true;
    markup_ = *q == '<' || *q == '{';
  }

  // At most kM3uMaxTextBytes of s, cut between characters, trimmed again.
  Span capped(Span s) const {
    if (s.n <= kM3uMaxTextBytes) return s;
    qsizetype n = kM3uMaxTextBytes;
    while (n > 0 && (uchar(s.p[n]) & 0xC0) == 0x80) --n;
    return trimmed(Span{s.p, n});
  }

  Span trimmed(Span s) const {
    const char *b = s.p;
    const char *e = s.end();
    while (b < e) {
      const int n = spaceAt(b, e);
      if (!n) break;
      b += n;
    }
    while (e > b) {
      const int n = spaceBefore(b, e);
      if (!n) break;
      e -= n;
    }
    return {b, e - b};
  }

  // ASCII, the common case, is Latin-1 too, and that conversion allocates
  // the exact size instead of shrinking a worst-case buffer afterwards.
  QString text(Span s) const {
    if (isAscii(s)) return QString::fromLatin1(s.p, s.n);
    // QString::fromUtf8 is the faster conversion but drops a leading mark.
    if (s.n >= 3 && std::memcmp(s.p, "\xEF\xBB\xBF", 3) == 0) return utf8_.decode(QByteArrayView(s.p, s.n));
    return QString::fromUtf8(s.p, s.n);
  }

  std::optional<QString> get(const Attributes &a, Key k) const {
    const auto v = a.raw(k);
    if (!v || v->empty()) return std::nullopt;
    return text(*v);
  }

  // Values that repeat across a playlist (groups, countries, languages,
  // headers, catch-up settings) share one string, which saves most of the
  // allocations of a large playlist.
  OptText shared(Span s) {
    if (s.n > 96) return text(s);
    const QByteArrayView key(s.p, s.n);
    if (const auto it = interned_.constFind(key); it != interned_.constEnd()) return *it;
    OptText value = text(s);
    // A decoded line goes with its entry; a key into it would outlive it.
    const bool inPlaylist = s.p >= bytes_.data() && s.end() <= bytes_.data() + bytes_.size();
    if (interned_.size() < 4096 && inPlaylist) interned_.insert(key, value);
    return value;
  }

  OptText getShared(const Attributes &a, Key k) {
    const auto v = a.raw(k);
    if (!v || v->empty()) return std::nullopt;
    return shared(*v);
  }

  OptText getShared(const Attributes &a, Key first, Key second) {
    auto v = getShared(a, first);
    return v ? v : getShared(a, second);
  }

  std::optional<QString> get(const Attributes &a, Key first, Key second) const {
    auto v = get(a, first);
    return v ? v : get(a, second);
  }

  static std::optional<std::int64_t> wholeNumber(Span s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.n && (s.p[i] == '+' || s.p[i] == '-')) negative = s.p[i++] == '-';
    if (i == s.n) return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.n; ++i) {
      const char c = s.p[i];
      if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
  }

  // The first present key decides, even when its value is no number.
  static std::optional<std::int64_t> firstNumber(const Attributes &a, std::initializer_list<Key> keys) {
    for (Key k : keys) {
      if (const auto v = a.raw(k)) return wholeNumber(*v);
    }
    return std::nullopt;
  }

  // Key/value pairs as the pattern
  //   ([A-Za-z0-9_-]+)\s*=\s*("[^"]*"|'[^']*'|[^\s,"']+)
  // finds them from left to right; text that does not match is skipped. A
  // failed match at the start of a key run fails at every later start
  // inside that run too, so the scan resumes after the run.
  void parseAttributes(Span s, Attributes &out) const {
    const char *p = s.p;
    const char *end = s.end();
    while (p < end) {
      if (!isKeyChar(uchar(*p))) {
        ++p;
        continue;
      }
      const char *keyEnd = p;
      while (keyEnd < end && isKeyChar(uchar(*keyEnd))) ++keyEnd;
      const char *q = keyEnd;
      while (q < end) {
        const int n = spaceAt(q, end);
        if (!n) break;
        q += n;
      }
      if (q < end && *q == '=') {
        ++q;
        while (q < end) {
          const int n = spaceAt(q, end);
          if (!n) break;
          q += n;
        }
        if (q < end) {
          const char c = *q;
          if (c == '"' || c == '\'') {
            if (const char *close = Span{q + 1, end - q - 1}.find(c)) {
              add(out, Span{p, keyEnd - p}, trimmed(Span{q + 1, close - q - 1}));
              p = close + 1;
              continue;
            }
          } else if (c != ',') {
            const char *e = q;
            while (e < end && *e != ',' && *e != '"' && *e != '\'' && !spaceAt(e, end)) ++e;
            add(out, Span{p, keyEnd - p}, Span{q, e - q});
            p = e;
            continue;
          }
        }
      }
      p = keyEnd;
    }
  }

  void add(Attributes &out, Span key, Span value) const {
    const int k = keyOf(key);
    if (k >= 0 && !out.has(Key(k))) out.set(k, capped(value));
  }

  // The comma that ends the attributes of an entry line: the first one
  // outside double quotes, else the last one anywhere (an unclosed quote).
  static const char *titleComma(Span s) {
    const char *end = s.end();
    bool quoted = false;
    for (const char *q = s.p; (q = Span::findEither(q, end - q, ',', '"')); ++q) {
      if (*q == '"')
        quoted = !quoted;
      else if (!quoted)
        return q;
    }
    for (const char *q = end; q > s.p; --q) {
      if (q[-1] == ',') return q - 1;
    }
    return nullptr;
  }

  static Span unquote(Span s) {
    if (s.n >= 2 && (s.p[0] == '"' || s.p[0] == '\'') && s.p[s.n - 1] == s.p[0]) return {s.p + 1, s.n - 2};
    return s;
  }

  // Characters (code points, not bytes) before position q, which is an
  // ASCII byte.
  qsizetype charsBefore(const char *b, const char *q) const {
    qsizetype n = 0;
    for (const char *p = b; p < q; ++p) n += (uchar(*p) & 0xC0) != 0x80;
    return n;
  }

  // A scheme of 1 to 11 characters before the first "://", or an absolute
  // path; a "://" further on (a proxy path holding an address) leaves the
  // path rules to decide.
  bool looksLikeUrl(Span line) const {
    // 11 characters of up to 4 bytes each, then "://".
    const Span head{line.p, std::min<qsizetype>(line.n, 11 * 4 + 3)};
    for (const char *q = head.find(':'); q; q = head.from(q + 1).find(':')) {
      if (head.end() - q >= 3 && q[1] == '/' && q[2] == '/') {
        const qsizetype at = charsBefore(line.p, q);
        if (at >= 1 && at <= 11) return true;
        break;
      }
    }
    if (line.p[0] == '/') return true;
    const auto c = uchar(line.p[0]);
    return line.n >= 3 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && line.p[1] == ':' &&
           line.p[2] == '\\';
  }

  enum class Tag { none, header, info, option, group };

  // Only the first 12 characters decide. Upper-casing may map a non-ASCII
  // letter (such as a dotless i) onto ASCII, so those take the slow road.
  Tag classify(Span line) const {
    char up[12];
    qsizetype len = 0;
    bool ascii = true;
    for (; len < std::min<qsizetype>(line.n, 12); ++len) {
      const char c = line.p[len];
      if (uchar(c) >= 0x80) {
        ascii = false;
        break;
      }
      up[len] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    QByteArray slow;
    QByteArrayView u(up, len);
    if (!ascii) {
      slow = text(Span{line.p, std::min<qsizetype>(line.n, 48)}).left(12).toUpper().toUtf8();
      u = slow;
    }
    if (u.startsWith("#EXTM3U")) return Tag::header;
    if (u.startsWith("#EXTINF")) return Tag::info;
    if (u.startsWith("#EXTVLCOPT")) return Tag::option;
    if (u.startsWith("#EXTGRP")) return Tag::group;
    return Tag::none;
  }

  static Span afterColon(Span line) {
    const char *colon = line.find(':');
    return colon ? line.from(colon + 1) : Span{line.end(), 0};
  }

  static bool equalsLower(Span s, const char *lower) {
    const auto n = qsizetype(std::strlen(lower));
    if (s.n != n) return false;
    for (qsizetype i = 0; i < n; ++i) {
      char c = s.p[i];
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
      if (c != lower[i]) return false;
    }
    return true;
  }

  void handleLine(Span raw) {
    const Span line = trimmed(raw);
    if (line.empty()) return;
    if (line.p[0] == '#') {
      switch (classify(line)) {
        case Tag::header: onHeader(line); break;
        case Tag::info: onInfo(line); break;
        case Tag::option: onOption(line); break;
        case Tag::group: onGroup(line); break;
        case Tag::none: break;
      }
      return;
    }
    if (!looksLikeUrl(line)) return;
    // No cut address is the address; too long for a text, it is left out.
    if (line.n > kM3uMaxTextBytes) {
      refuse(line);
      return;
    }
    onAddress(line);
  }

  void onHeader(Span line) {
    sawHeader_ = sawTag_ = true;
    Attributes a;
    parseAttributes(line, a);
    headerType_ = get(a, kCatchup, kCatchupType);
    headerDays_ = firstNumber(a, {kCatchupDays, kTvgRec});
    headerSource_ = get(a, kCatchupSource);
    for (Key key : {kUrlTvg, kXTvgUrl, kTvgUrl}) {
      const auto value = a.raw(key);
      if (!value) continue;
      Span rest = *value;
      while (true) {
        const char *comma = rest.find(',');
        const Span piece = trimmed(comma ? rest.until(comma) : rest);
        if (!piece.empty()) {
          QString url = text(piece);
          if (!playlist_.epgUrls.contains(url)) playlist_.epgUrls.append(std::move(url));
        }
        if (!comma) break;
        rest = rest.from(comma + 1);
      }
    }
  }

  void onInfo(Span line) {
    sawTag_ = sawInfo_ = true;
    const char *colon = line.find(':');
    const Span rest = colon ? line.from(colon + 1) : line;
    const char *comma = titleComma(rest);
    attrs_.clear();
    parseAttributes(comma ? rest.until(comma) : rest, attrs_);
    title_ = comma ? capped(trimmed(rest.from(comma + 1))) : Span{};
    holdLine_ = true;
  }

  void onOption(Span line) {
    sawTag_ = true;
    const Span rest = afterColon(line);
    const char *eq = rest.find('=');
    if (!eq || eq == rest.p) return;
    const Span key = trimmed(rest.until(eq));
    const Span value = unquote(trimmed(rest.from(eq + 1)));
    if (value.empty()) return;
    const bool userAgent = equalsLower(key, "http-user-agent");
    if (!userAgent && !equalsLower(key, "http-referrer") && !equalsLower(key, "http-referer")) return;
    // A quoted value keeps the blanks inside its quotes, so a cut one too.
    Span kept = value;
    if (kept.n > kM3uMaxTextBytes) {
      kept.n = kM3uMaxTextBytes;
      while (kept.n > 0 && (uchar(kept.p[kept.n]) & 0xC0) == 0x80) --kept.n;
      if (kept.empty()) return;
    }
    (userAgent ? optUserAgent_ : optReferrer_) = kept;
    holdLine_ = true;
  }

  void onGroup(Span line) {
    sawTag_ = true;
    const Span group = capped(trimmed(afterColon(line)));
    if (group.empty()) return;
    group_ = group;
    holdLine_ = true;
  }

  static Span value(const Attributes &a, Key k) {
    const auto v = a.raw(k);
    return v ? *v : Span{};
  }

  void onAddress(Span line) {
    const Attributes &a = attrs_;
    M3uEntry &e = playlist_.entries.emplace_back();
    const Span givenTvgName = value(a, kTvgName);
    Span tvgName = givenTvgName;  // empty when it needs cleaning: cleanTvgName then
    const Span tvgId = value(a, kTvgId);
    Span logo = value(a, kTvgLogo);
    if (logo.empty()) logo = value(a, kLogo);
    // A logo is fetched from the web or not at all: no local files.
    if (!isWebAddress(logo)) logo = {};
    std::optional<QString> cleanTvgName;
    if (hasControl(tvgName)) {
      cleanTvgName = withoutControls(text(tvgName));
      tvgName = {};
    }
    // The tvg name often repeats the title; then both share one place.
    const bool titleIsTvgName = !title_.empty() && title_.n == tvgName.n &&
                                std::memcmp(title_.p, tvgName.p, std::size_t(title_.n)) == 0;
    // A plain title is the name as it is; anything else takes the full rules.
    const bool plainTitle = !title_.empty() && !needsSimplify(title_);
    QString name;
    if (!plainTitle) {
      if (!title_.empty())
        name = text(title_);
      else if (!givenTvgName.empty())
        name = text(givenTvgName);
      else
        name = nameFromUrl(text(line));
      if ((name.size() != title_.n || needsSimplify(title_)) && needsSimplify(name))
        name = simplifiedRuleSpace(withoutControlChars(name));
      if (name.isEmpty()) name = simplifiedRuleSpace(withoutControlChars(text(line)));
    }
    // A UTF-16 unit takes at most three bytes in UTF-8.
    namespace cc = channelcolumns;
    texts_.begin(std::size_t(line.n + (plainTitle ? title_.n : 3 * name.size()) + tvgName.n +
                             (cleanTvgName ? 3 * cleanTvgName->size() : 0) + tvgId.n + logo.n));
    if (plainTitle)
      texts_.put(cc::kName, bytes(title_));
    else
      texts_.put(cc::kName, QStringView(name));
    texts_.put(cc::kUrl, bytes(line));
    if (!tvgId.empty()) texts_.put(cc::kTvgId, bytes(tvgId));
    if (cleanTvgName) {
      if (!cleanTvgName->isEmpty()) texts_.put(cc::kTvgName, QStringView(*cleanTvgName));
    } else if (!tvgName.empty()) {
      if (plainTitle && titleIsTvgName)
        texts_.same(cc::kTvgName, cc::kName);
      else
        texts_.put(cc::kTvgName, bytes(tvgName));
    }
    if (!logo.empty()) texts_.put(cc::kLogo, bytes(logo));
    e.setTexts(texts_.finish());
    e.groupTitle = sharedName(value(a, kGroupTitle));
    if (!e.groupTitle && !group_.empty()) e.groupTitle = sharedName(group_);
    e.language = getShared(a, kTvgLanguage);
    e.country = getShared(a, kTvgCountry);
    e.userAgent = getShared(a, kHttpUserAgent, kUserAgent);
    if (!e.userAgent && !optUserAgent_.empty()) e.userAgent = shared(optUserAgent_);
    e.referrer = getShared(a, kHttpReferrer, kHttpReferer);
    if (!e.referrer && !optReferrer_.empty()) e.referrer = shared(optReferrer_);

    OptText type = getShared(a, kCatchup, kCatchupType);
    std::optional<std::int64_t> days = firstNumber(a, {kCatchupDays, kTvgRec, kTimeshift});
    OptText source = getShared(a, kCatchupSource);
    if (!source) source = headerSource_;
    if (!type && days && a.has(kTimeshift)) type = u"shift"_qs;
    if (!type) type = headerType_;
    if (!days) days = headerDays_;
    if (!type && source) type = u"default"_qs;
    if (type) {
      e.catchupType = isLower(*type) ? type : OptText(type->toLower());
      e.catchupDays = days ? *days : 1;
    }
    e.catchupSource = std::move(source);
    clearPending();
  }

  static std::string_view bytes(Span s) { return {s.p, std::size_t(s.n)}; }

  void clearPending() {
    attrs_.clear();
    title_ = {};
    optUserAgent_ = {};
    optReferrer_ = {};
    group_ = {};
    held_.clear();
  }

  // "http://" or "https://" (any case), a host, no control character.
  static bool isWebAddress(Span s) {
    const qsizetype scheme = s.n > 7 && equalsLower(Span{s.p, 7}, "http://")    ? 7
                             : s.n > 8 && equalsLower(Span{s.p, 8}, "https://") ? 8
                                                                                : 0;
    if (scheme == 0) return false;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= s.n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.p + i));
      const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v), _mm_cmpeq_epi8(v, del));
      if (_mm_movemask_epi8(control)) return false;
    }
#endif
    for (; i < s.n; ++i) {
      const auto c = uchar(s.p[i]);
      if (c < 0x20 || c == 0x7F) return false;
    }
    const Span rest{s.p + scheme, s.n - scheme};
    const char *q = rest.p;
#ifdef __SSE2__
    // The host part is short: find its end 16 bytes at a time.
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i query = _mm_set1_epi8('?');
    const __m128i hash = _mm_set1_epi8('#');
    for (; q + 16 <= rest.end(); q += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, query)),
                                       _mm_cmpeq_epi8(v, hash));
      if (const int hits = _mm_movemask_epi8(hit)) {
        q += __builtin_ctz(hits);
        break;
      }
    }
#endif
    while (q < rest.end() && *q != '/' && *q != '?' && *q != '#') ++q;
    Span authority = rest.until(q);
    for (const char *at = authority.find('@'); at; at = authority.find('@'))
      authority = authority.from(at + 1);
    if (authority.n > 0 && authority.p[0] == '[') return authority.n > 2;
    const char *colon = authority.find(':');
    return (colon ? colon - authority.p : authority.n) > 0;
  }

  // Control characters other than white space: C0, DEL and C1 (U+0080..U+009F
  // are C2 80..C2 9F in UTF-8).
  static bool isControlChar(char16_t c) { return (c < 0x20 || (c >= 0x7F && c <= 0x9F)) && !isRuleSpace(c); }
  static bool hasControl(Span s) {
    qsizetype i = 0;
    for (std::uint64_t w; i + 8 <= s.n; i += 8) {
      std::memcpy(&w, s.p + i, 8);
      if (!allPrintable(w)) break;
    }
    for (; i < s.n; ++i) {
      const auto c = uchar(s.p[i]);
      if ((c < 0x20 && !isRuleSpace(char16_t(c))) || c == 0x7F) return true;
      if (c == 0xC2 && i + 1 < s.n && uchar(s.p[i + 1]) >= 0x80 && uchar(s.p[i + 1]) <= 0x9F &&
          uchar(s.p[i + 1]) != 0x85)
        return true;
    }
    return false;
  }
  static QString withoutControlChars(QString s) {
    s.removeIf([](QChar c) { return isControlChar(c.unicode()); });
    return s;
  }
  // A name without its control characters, trimmed; empty when nothing is left.
  static QString withoutControls(const QString &s) { return trimmedRuleSpace(withoutControlChars(s)); }

  OptText sharedName(Span s) {
    if (s.empty()) return std::nullopt;
    if (!hasControl(s)) return shared(s);
    QString clean = withoutControls(text(s));
    if (clean.isEmpty()) return std::nullopt;
    return clean;
  }

  // A trimmed title of valid UTF-8 without tabs, double blanks, other white
  // space or control characters needs no work; anything else is checked on
  // the text. The lead bytes tested are never continuation bytes, so a walk
  // byte by byte finds whole characters only.
  static bool needsSimplify(Span s) {
    const char *const end = s.end();
    const char *q = s.p;
    if constexpr (std::endian::native == std::endian::little) {
      // Printable ASCII without two blanks in a row, eight bytes at a time.
      // A byte just above a blank may be taken for one: the word is then
      // looked at byte by byte.
      std::uint64_t lastBlank = 0;
      for (std::uint64_t w; end - q >= 8; q += 8) {
        std::memcpy(&w, q, 8);
        const std::uint64_t x = w ^ (0x20 * kByteOnes);
        const std::uint64_t blank = (x - kByteOnes) & ~x & kByteHighs;
        if (!allPrintable(w) || (blank & (blank << 8)) || (lastBlank && (blank & 0x80))) break;
        lastBlank = blank >> 63;
      }
      q -= lastBlank;  // a blank ending the words passed may start a pair
    }
    for (; q < end; ++q) {
      const auto c = uchar(*q);
      if (c < 0x80) {
        if (c < ' ' || c == 0x7F || (c == ' ' && q + 1 < end && q[1] == ' ')) return true;
      } else if ((c == 0xC2 && q + 1 < end && uchar(q[1]) <= 0x9F) || spaceAt(q, end)) {
        return true;  // a C1 control, or white space other than the blank
      }
    }
    return false;
  }

  static bool needsSimplify(QStringView s) {
    bool prevSpace = true;
    for (QChar ch : s) {
      if (ch == u' ') {
        if (prevSpace) return true;
        prevSpace = true;
      } else if (isRuleSpace(ch) || isControlChar(ch.unicode())) {
        return true;
      } else {
        prevSpace = false;
      }
    }
    return prevSpace && !s.isEmpty();
  }

  static QString nameFromUrl(QStringView line);

  static bool isLower(const QString &s) {
    return std::none_of(s.begin(), s.end(), [](QChar c) { return c.toLower() != c; });
  }

  QByteArrayView bytes_;
  bool validUtf8_;
  QByteArray lineBuffer_;         // the decoded text of the current line, when it was not UTF-8
  std::vector<QByteArray> held_;  // decoded lines that pending values point into
  bool holdLine_ = false;         // the current line set a pending value
  bool sawText_ = false;          // a character other than white space was met
  bool markup_ = false;           // ... and it opened markup
  // Keeps a mark at the start of a chunk (QString::fromUtf8 would drop it),
  // so that a quoted value reads as the same characters as in the text.
  mutable QStringDecoder utf8_{QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
  M3uPlaylist playlist_;
  bool sawHeader_ = false;
  bool sawTag_ = false;
  bool sawInfo_ = false;
  std::optional<QString> headerType_;
  std::optional<std::int64_t> headerDays_;
  std::optional<QString> headerSource_;
  Attributes attrs_;
  Span title_;
  Span optUserAgent_;
  Span optReferrer_;
  Span group_;
  QHash<QByteArrayView, OptText> interned_;
  // The texts of the entries, in blocks that double from 64 KiB up to 8 MiB.
  ChannelTextsWriter texts_{64 * 1024};
};

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes are decoded once, so an encoded "%" stays a "%", and a "%"
// without two hex digits is kept as it is.
QString percentDecoded(QStringView s) {
  if (!s.contains(u'%')) return s.toString();
  const QByteArray bytes = s.toUtf8();
  QByteArray out;
  out.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int hi = hexValue(bytes[i + 1]);
      const int lo = hexValue(bytes[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.append(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.append(bytes[i]);
  }
  return QString::fromUtf8(out);
}

// The last non-empty path segment without its extension, else the host,
// else the line itself.
QString Reader::nameFromUrl(QStringView line) {
  QStringView rest = line;
  QStringView host;
  const bool drivePath = line.size() >= 3 && line[1] == u':' && line[2] == u'\\';
  const qsizetype scheme = line.first(std::min<qsizetype>(line.size(), 14)).indexOf(u"://");
  if (!drivePath) {
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest = rest.first(hash);
    if (const qsizetype query = rest.indexOf(u'?'); query >= 0) rest = rest.first(query);
  }
  if (scheme >= 1 && scheme <= 11) {
    rest = rest.sliced(std::min(rest.size(), scheme + 3));
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = slash >= 0 ? rest.first(slash) : rest;
    rest = slash >= 0 ? rest.sliced(slash) : QStringView();
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.sliced(at + 1);
    if (authority.startsWith(u'[')) {
      const qsizetype close = authority.indexOf(u']');
      host = close > 0 ? authority.sliced(1, close - 1) : authority;
    } else {
      const qsizetype colon = authority.indexOf(u':');
      host = colon >= 0 ? authority.first(colon) : authority;
    }
  }
  qsizetype end = rest.size();
  while (end > 0) {
    qsizetype start = end - 1;
    while (start >= 0 && rest[start] != u'/' && !(drivePath && rest[start] == u'\\')) --start;
    QStringView segment = rest.sliced(start + 1, end - start - 1);
    if (!segment.isEmpty()) {
      const qsizetype dot = segment.lastIndexOf(u'.');
      if (dot > 0) segment = segment.first(dot);
      return percentDecoded(segment);
    }
    end = start;
  }
  if (!host.isEmpty()) return percentDecoded(host).toLower();
  return line.toString();
}

M3uPlaylist parseBytes(QByteArrayView bytes, bool validUtf8) { return Reader(bytes, validUtf8).read(); }

}  // namespace

M3uPlaylist M3uParser::parse(QStringView text) {
  const QByteArray bytes = text.toUtf8();
  return parseBytes(bytes, bytes.isValidUtf8());
}

M3uPlaylist parseM3uBytes(QByteArrayView bytes) {
  bytes = withoutMark(bytes);
  return parseBytes(bytes, bytes.isValidUtf8());
}

qsizetype dropEntriesWithoutStreamLink(M3uPlaylist &playlist) {
  return static_cast<qsizetype>(std::erase_if(
      playlist.entries, [](const M3uEntry &e) { return !isAllowedStreamUrl(e.url().toString()); }));
}

QFuture<M3uPlaylist> parseM3uBytesInIsolate(QByteArray bytes) {
  return QtConcurrent::run([input = std::move(bytes)]() { return parseM3uBytes(input); });
}

}  // namespace solvane
