#include "data/epg/xmltv_parser.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace solvane {

// --- Dates -------------------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int twoDigits(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> parseXmltvDateSeconds(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  const char *p = text.data() + b;
  const std::size_t n = e - b;
  if (n < 8) return std::nullopt;
  for (std::size_t i = 0; i < 8; ++i)
    if (!isDigit(p[i])) return std::nullopt;
  std::size_t at = 8;
  int parts[3] = {0, 0, 0};  // hour, minute, second
  for (int &part : parts) {
    if (at + 2 > n || !isDigit(p[at]) || !isDigit(p[at + 1])) break;
    part = twoDigits(p + at);
    at += 2;
  }
  while (at < n && isSpace(p[at])) ++at;
  std::int64_t offset = 0;
  if (at < n && (p[at] == '+' || p[at] == '-')) {
    const std::size_t z = at + 1;
    std::size_t mm = z + 2;
    if (mm < n && p[mm] == ':') ++mm;
    if (mm + 2 <= n && isDigit(p[z]) && isDigit(p[z + 1]) && isDigit(p[mm]) && isDigit(p[mm + 1])) {
      const int minutes = twoDigits(p + mm);
      const int ahead = (twoDigits(p + z) * 60 + minutes) * (p[at] == '+' ? 1 : -1);
      // The zones of the world lie between -12:00 and +14:00.
      if (minutes < 60 && ahead >= -12 * 60 && ahead <= 14 * 60) offset = -ahead * std::int64_t{60};
    }
  }
  const std::int64_t year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + twoDigits(p + 2);
  const int month = twoDigits(p + 4);
  const int day = twoDigits(p + 6);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return days * 86400 + parts[0] * 3600 + parts[1] * 60 + parts[2] + offset;
}

QString xmltvTooManyProgrammes(std::int64_t maxProgrammes) {
  return QStringLiteral("more than %1 programmes in the window").arg(maxProgrammes);
}

std::optional<QDateTime> parseXmltvDate(const std::optional<QString> &text) {
  if (!text) return std::nullopt;
  const QByteArray bytes = text->toUtf8();
  const auto secs = parseXmltvDateSeconds(std::string_view(bytes.constData(), bytes.size()));
  if (!secs) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
}

// --- Byte streams --------------------------------------------------------------

namespace {

constexpr std::size_t kChunk = 256 * 1024;

class FileBytes {
 public:
  explicit FileBytes(const QString &path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly))
      throw XmltvError(QStringLiteral("cannot open %1: %2").arg(path, file_.errorString()));
  }
  // Up to `cap` bytes; 0 at the end.
  std::size_t read(char *into, std::size_t cap) {
    const qint64 got = file_.read(into, static_cast<qint64>(cap));
    if (got < 0) throw XmltvError(QStringLiteral("read failed: %1").arg(file_.errorString()));
    return static_cast<std::size_t>(got);
  }

 private:
  QFile file_;
};

// The decompressed bytes of a gzip file of one or more members.
class GzipBytes {
 public:
  explicit GzipBytes(FileBytes &in) : in_(in), input_(kChunk, '\0') {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw XmltvError(QStringLiteral("zlib init failed"));
  }
  ~GzipBytes() { inflateEnd(&z_); }
  GzipBytes(const GzipBytes &) = delete;
  GzipBytes &operator=(const GzipBytes &) = delete;

  std::size_t read(char *into, std::size_t cap) {
    z_.next_out = reinterpret_cast<Bytef *>(into);
    z_.avail_out = static_cast<uInt>(cap);
    while (z_.avail_out == cap) {
      if (z_.avail_in == 0 && !eof_) {
        const std::size_t got = in_.read(input_.data(), input_.size());
        if (got == 0) eof_ = true;
        z_.next_in = reinterpret_cast<Bytef *>(input_.data());
        z_.avail_in = static_cast<uInt>(got);
      }
      if (z_.avail_in == 0 && eof_) {
        if (inMember_) throw XmltvError(QStringLiteral("gzip data is truncated"));
        break;
      }
      if (!inMember_) {
        // Between members: padding of zero bytes may follow the last one.
        while (z_.avail_in > 0 && *z_.next_in == 0) {
          ++z_.next_in;
          --z_.avail_in;
        }
        if (z_.avail_in == 0) continue;
        inflateReset(&z_);
        inMember_ = true;
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        inMember_ = false;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        throw XmltvError(
            QStringLiteral("gzip data is corrupt: %1").arg(QString::fromUtf8(z_.msg ? z_.msg : "")));
      }
    }
    return cap - z_.avail_out;
  }

 private:
  FileBytes &in_;
  std::string input_;
  z_stream z_{};
  bool eof_ = false;
  bool inMember_ = true;
};

// Hands UTF-8 on to `pass`, replacing every malformed sequence by U+FFFD.
// Runs of good bytes go out in place, without a copy.
template <class Emit>
void mendUtf8(const char *data, std::size_t n, Emit &&pass) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  const auto *s = reinterpret_cast<const unsigned char *>(data);
  std::size_t i = 0, run = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char t = s[i + k];
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
    }
    if (len != 0 && k == len) {
      i += len;
      continue;
    }
    if (i > run) pass(data + run, i - run);
    pass(kReplacement, 3);
    i += len == 0 ? 1 : k;
    run = i;
  }
  if (n > run) pass(data + run, n - run);
}

// Where the bytes may be cut so that no multi-byte sequence is split: the
// start of an unfinished sequence at the end, else the end.
std::size_t utf8CutPoint(const char *data, std::size_t n) {
  const auto *s = reinterpret_cast<const unsigned char *>(data);
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = s[n - back];
    if (c < 0x80) return n;
    if (c >= 0xC0) {
      const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return len > back ? n - back : n;
    }
  }
  return n;
}

// The encoding named by the XML declaration at the start of `head`, lower-cased.
std::string declaredEncoding(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  if (!head.starts_with("<?xml")) return {};
  const std::size_t end = head.find("?>");
  const std::string_view decl =
      head.substr(0, end == std::string_view::npos ? std::min<std::size_t>(head.size(), 256) : end);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 8;
  while (i < decl.size() && (isSpace(decl[i]) || decl[i] == '=')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const std::size_t close = decl.find(quote, i);
  if (close == std::string_view::npos) return {};
  std::string name(decl.substr(i, close - i));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

bool readAsUtf8(std::string_view head) {
  if (head.starts_with("\xFE\xFF") || head.starts_with("\xFF\xFE")) return false;  // UTF-16
  const std::string enc = declaredEncoding(head);
  return enc.empty() || enc == "utf-8" || enc == "utf8" || enc == "us-ascii" || enc == "ascii";
}

// --- Collecting ----------------------------------------------------------------

// Element and attribute names as the reader's dictionary holds them: names
// from the reader are compared by address.
struct Names {
  const xmlChar *channel = nullptr, *programme = nullptr, *icon = nullptr, *displayName = nullptr,
                *title = nullptr, *subTitle = nullptr, *desc = nullptr, *category = nullptr, *id = nullptr,
                *src = nullptr, *start = nullptr, *stop = nullptr;
  void intern(xmlDictPtr dict) {
    auto put = [dict](const char *n) {
      return xmlDictLookup(dict, reinterpret_cast<const xmlChar *>(n), -1);
    };
    channel = put("channel");
    programme = put("programme");
    icon = put("icon");
    displayName = put("display-name");
    title = put("title");
    subTitle = put("sub-title");
    desc = put("desc");
    category = put("category");
    id = put("id");
    src = put("src");
    start = put("start");
    stop = put("stop");
  }
};

QString text(const xmlChar *s, std::size_t n) {
  return QString::fromUtf8(reinterpret_cast<const char *>(s), static_cast<qsizetype>(n));
}
QString text(const xmlChar *s) { return text(s, std::strlen(reinterpret_cast<const char *>(s))); }

// At most kXmltvMaxTextBytes of the UTF-8 text, cut between characters.
std::size_t cappedLength(const char *s, std::size_t n) {
  constexpr auto cap = static_cast<std::size_t>(kXmltvMaxTextBytes);
  return n <= cap ? n : utf8CutPoint(s, cap);
}
QString cappedText(const xmlChar *s, std::size_t n) {
  return text(s, cappedLength(reinterpret_cast<const char *>(s), n));
}

enum class TextField { none, displayName, title, subTitle, desc, category };

class Collector {
 public:
  Collector(std::int64_t windowStart, std::int64_t windowEnd, std::int64_t maxProgrammes, XmltvSink &sink)
      : windowStart_(windowStart), windowEnd_(windowEnd), maxProgrammes_(maxProgrammes), sink_(sink) {}

  // True once a programme past maxProgrammes was found (and not handed on).
  [[nodiscard]] bool full() const { return full_; }
  [[nodiscard]] const XmltvSink &sink() const { return sink_; }

  void internNames(xmlDictPtr dict) { n_.intern(dict); }

  // SAX2 attributes: localname, prefix, URI, value, end; unprefixed names only.
  static const xmlChar *attr(int count, const xmlChar **attrs, const xmlChar *name, std::size_t &len) {
    for (int i = 0; i < count; ++i) {
      const xmlChar **a = attrs + i * 5;
      if (a[1] == nullptr && a[0] == name) {
        len = static_cast<std::size_t>(a[4] - a[3]);
        return a[3];
      }
    }
    return nullptr;
  }

  void start(const xmlChar *name, const xmlChar *prefix, int nAttrs, const xmlChar **attrs) {
    if (prefix != nullptr) return;
    std::size_t len = 0;
    if (name == n_.programme) {
      std::size_t chLen = 0;
      const xmlChar *ch = attr(nAttrs, attrs, n_.channel, chLen);
      inProgramme_ = ch != nullptr;
      if (!inProgramme_) return;
      std::optional<std::int64_t> start, stop;
      if (const xmlChar *s = attr(nAttrs, attrs, n_.start, len))
        start = parseXmltvDateSeconds({reinterpret_cast<const char *>(s), len});
      // Only a missing stop means an hour; an unreadable one drops the programme.
      if (const xmlChar *s = attr(nAttrs, attrs, n_.stop, len))
        stop = parseXmltvDateSeconds({reinterpret_cast<const char *>(s), len});
      else if (start)
        stop = *start + 3600;
      skip_ = !start || !stop || *stop <= *start || *stop - *start > kXmltvMaxProgrammeSeconds ||
              *stop <= windowStart_ || *start >= windowEnd_;
      if (!skip_) {
        programme_ = XmltvProgramme{};
        // Programmes come grouped by channel: the id text is shared, not made again.
        const std::string_view id(reinterpret_cast<const char *>(ch), chLen);
        if (id != lastIdBytes_) {
          lastIdBytes_.assign(id);
          lastId_ = cappedText(ch, chLen);
        }
        programme_.channelId = lastId_;
        programme_.start = QDateTime::fromSecsSinceEpoch(*start, Qt::UTC);
        programme_.stop = QDateTime::fromSecsSinceEpoch(*stop, Qt::UTC);
      }
      return;
    }
    if (name == n_.channel) {
      const xmlChar *id = attr(nAttrs, attrs, n_.id, len);
      channel_ = XmltvChannel{};
      inChannel_ = id != nullptr;
      namesBytes_ = 0;
      if (inChannel_) channel_.id = cappedText(id, len);
      return;
    }
    if (name == n_.icon) {
      if (inChannel_ && !channel_.icon) {
        if (const xmlChar *src = attr(nAttrs, attrs, n_.src, len)) channel_.icon = cappedText(src, len);
      }
      return;
    }
    TextField field = TextField::none;
    if (name == n_.displayName)
      field = TextField::displayName;
    else if (name == n_.title)
      field = TextField::title;
    else if (name == n_.subTitle)
      field = TextField::subTitle;
    else if (name == n_.desc)
      field = TextField::desc;
    else if (name == n_.category)
      field = TextField::category;
    if (field == TextField::none) return;
    if (inChannel_ || (inProgramme_ && !skip_)) {
      open_ = field;
      buffer_.clear();
    }
  }

  void characters(const xmlChar *s, int n) {
    if (open_ == TextField::none) return;
    const auto *c = reinterpret_cast<const char *>(s);
    auto size = static_cast<std::size_t>(n);
    if (buffer_.empty()) {
      // Leading white space is trimmed anyway and must not use up the cap.
      while (size > 0 && isSpace(*c)) {
        ++c;
        --size;
      }
    }
    // One byte past the cap tells a cut text from one that just fits.
    constexpr auto room = static_cast<std::size_t>(kXmltvMaxTextBytes) + 1;
    if (buffer_.size() < room) buffer_.append(c, std::min(size, room - buffer_.size()));
  }

  void end(const xmlChar *name, const xmlChar *prefix) {
    if (prefix != nullptr) return;
    if (open_ != TextField::none && name == fieldName(open_)) {
      const TextField field = open_;
      open_ = TextField::none;
      QString value = QString::fromUtf8(buffer_.data(),
                                        static_cast<qsizetype>(cappedLength(buffer_.data(), buffer_.size())))
                          .trimmed();
      if (value.isEmpty()) return;
      switch (field) {
        case TextField::displayName:
          if (inChannel_) {
            // The names are kept joined: together they stay within the cap.
            const qsizetype bytes = value.toUtf8().size() + (channel_.displayNames.isEmpty() ? 0 : 1);
            if (namesBytes_ + bytes > kXmltvMaxTextBytes) break;
            namesBytes_ += bytes;
            channel_.displayNames.append(std::move(value));
          }
          break;
        case TextField::title:
          if (inProgramme_ && programme_.title.isEmpty()) programme_.title = std::move(value);
          break;
        case TextField::subTitle:
          if (inProgramme_ && !programme_.subTitle) programme_.subTitle = std::move(value);
          break;
        case TextField::desc:
          if (inProgramme_ && !programme_.description) programme_.description = std::move(value);
          break;
        case TextField::category:
          if (inProgramme_ && !programme_.category) programme_.category = std::move(value);
          break;
        case TextField::none: break;
      }
      return;
    }
    if (name == n_.channel) {
      if (inChannel_) sink_.channel(std::move(channel_));
      inChannel_ = false;
      channel_ = XmltvChannel{};
    } else if (name == n_.programme) {
      if (inProgramme_ && !skip_ && !programme_.title.isEmpty()) {
        if (programmes_ < maxProgrammes_) {
          ++programmes_;
          sink_.programme(std::move(programme_));
        } else {
          full_ = true;
        }
      }
      inProgramme_ = false;
    }
  }

 private:
  const xmlChar *fieldName(TextField f) const {
    switch (f) {
      case TextField::displayName: return n_.displayName;
      case TextField::title: return n_.title;
      case TextField::subTitle: return n_.subTitle;
      case TextField::desc: return n_.desc;
      case TextField::category: return n_.category;
      case TextField::none: break;
    }
    return nullptr;
  }

  std::int64_t windowStart_;
  std::int64_t windowEnd_;
  std::int64_t maxProgrammes_;
  std::int64_t programmes_ = 0;
  bool full_ = false;
  XmltvSink &sink_;
  Names n_;
  std::string lastIdBytes_;
  QString lastId_;
  bool inChannel_ = false;
  XmltvChannel channel_;
  qsizetype namesBytes_ = 0;
  bool inProgramme_ = false;
  bool skip_ = false;
  XmltvProgramme programme_;
  TextField open_ = TextField::none;
  std::string buffer_;
};

// --- libxml2 -------------------------------------------------------------------

// Without entities the reader hands on at most about twice the bytes it was
// given (a single-byte encoding read as UTF-8); entities that repeat a text
// may multiply it. What it hands on is bounded by what went in.
constexpr std::uint64_t kExpansionFactor = 4;
constexpr std::uint64_t kExpansionSlack = 1024 * 1024;

struct ParseState {
  Collector collector;
  const XmltvLimits &limits;
  xmlParserCtxtPtr ctxt = nullptr;
  QString failure;             // our own reason to stop (entities, limits)
  std::uint64_t pushed = 0;    // bytes given to the reader
  std::uint64_t handedOn = 0;  // bytes of text and attribute values it delivered
  int depth = 0;               // elements open
};

ParseState &stateOf(void *ctx) {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  return *static_cast<ParseState *>(ctxt->_private);
}

// `ctx` is the context of the entity being expanded while inside one.
void stop(ParseState &st, QString why, void *ctx = nullptr) {
  if (st.failure.isEmpty()) st.failure = std::move(why);
  xmlStopParser(st.ctxt);
  if (ctx != nullptr && ctx != st.ctxt) xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// False once the reader has handed on more than the input allows.
bool withinBudget(ParseState &st, std::uint64_t bytes, void *ctx) {
  if (!st.failure.isEmpty()) return false;
  st.handedOn += bytes;
  const std::uint64_t limit = st.pushed * kExpansionFactor + kExpansionSlack;
  if (st.handedOn <= limit) return true;
  stop(st, QStringLiteral("entities expand past %1 bytes from %2 bytes read").arg(limit).arg(st.pushed), ctx);
  return false;
}

void onStart(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *, int,
             const xmlChar **, int nAttrs, int, const xmlChar **attrs) {
  ParseState &st = stateOf(ctx);
  // The reader keeps state per open element and sets no bound of its own.
  if (++st.depth > st.limits.maxDepth) {
    stop(st, QStringLiteral("elements nested deeper than %1 levels").arg(st.limits.maxDepth), ctx);
    return;
  }
  std::uint64_t bytes = 0;
  for (int i = 0; i < nAttrs; ++i) bytes += static_cast<std::uint64_t>(attrs[i * 5 + 4] - attrs[i * 5 + 3]);
  if (withinBudget(st, bytes, ctx)) st.collector.start(localname, prefix, nAttrs, attrs);
}
void onEnd(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *) {
  ParseState &st = stateOf(ctx);
  --st.depth;
  if (!st.failure.isEmpty()) return;
  st.collector.end(localname, prefix);
  if (st.collector.full())
    stop(st, xmltvTooManyProgrammes(st.limits.maxProgrammes), ctx);
  else if (std::optional<QString> why = st.collector.sink().stopReason())
    stop(st, std::move(*why), ctx);
}
void onCharacters(void *ctx, const xmlChar *s, int n) {
  ParseState &st = stateOf(ctx);
  if (withinBudget(st, static_cast<std::uint64_t>(n), ctx)) st.collector.characters(s, n);
}

// Only entities declared in the document's own DOCTYPE with their text there
// are expanded. One that would read another file or address is declared
// with no text instead: it is never fetched, and its references stand for
// nothing.
void onEntityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId, const xmlChar *systemId,
                  xmlChar *content) {
  static xmlChar nothing[] = "";
  switch (type) {
    case XML_INTERNAL_GENERAL_ENTITY:
    case XML_INTERNAL_PARAMETER_ENTITY:
      xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
      break;
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
    case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
      xmlSAX2EntityDecl(ctx, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, nothing);
      break;
    case XML_EXTERNAL_PARAMETER_ENTITY:
      xmlSAX2EntityDecl(ctx, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, nothing);
      break;
    default: break;
  }
}
void onUnparsedEntityDecl(void *ctx, const xmlChar *name, const xmlChar *, const xmlChar *, const xmlChar *) {
  onEntityDecl(ctx, name, XML_EXTERNAL_GENERAL_UNPARSED_ENTITY, nullptr, nullptr, nullptr);
}
xmlEntityPtr onGetEntity(void *ctx, const xmlChar *name) {
  if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
  xmlEntityPtr e = xmlSAX2GetEntity(ctx, name);
  if (e == nullptr) stop(stateOf(ctx), QStringLiteral("undeclared entity &%1;").arg(text(name)));
  return e;
}
xmlParserInputPtr onResolveEntity(void *ctx, const xmlChar *, const xmlChar *systemId) {
  stop(stateOf(ctx), QStringLiteral("external entity %1 refused").arg(systemId ? text(systemId) : QString()));
  return nullptr;
}
void onExternalSubset(void *, const xmlChar *, const xmlChar *, const xmlChar *) {}
void onStructuredError(void *, const xmlError *) {}  // reported from the context after the parse

xmlSAXHandler makeHandler() {
  xmlInitParser();  // once, before readers run on several workers
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  xmlSAXVersion(&sax, 2);  // document, DTD and entity bookkeeping of SAX2
  sax.startElementNs = onStart;
  sax.endElementNs = onEnd;
  sax.startElement = nullptr;
  sax.endElement = nullptr;
  sax.characters = onCharacters;
  sax.cdataBlock = onCharacters;
  sax.ignorableWhitespace = onCharacters;
  sax.reference = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.entityDecl = onEntityDecl;
  sax.unparsedEntityDecl = onUnparsedEntityDecl;
  sax.getEntity = onGetEntity;
  sax.resolveEntity = onResolveEntity;
  sax.externalSubset = onExternalSubset;
  sax.warning = nullptr;
  sax.error = nullptr;
  sax.fatalError = nullptr;
  sax.serror = reinterpret_cast<xmlStructuredErrorFunc>(onStructuredError);
  return sax;
}

template <class Source>
void pump(Source &source, ParseState &st, const QString &path) {
  static const xmlSAXHandler handler = makeHandler();
  std::string raw(kChunk, '\0');
  std::uint64_t unpacked = 0;
  auto read = [&](char *into, std::size_t cap) {
    const std::size_t n = source.read(into, cap);
    unpacked += n;
    if (unpacked > st.limits.maxUnpackedBytes)
      throw XmltvError(QStringLiteral("guide larger than %1 MiB unpacked")
                           .arg(static_cast<double>(st.limits.maxUnpackedBytes) / (1024 * 1024)));
    return n;
  };
  // Enough of the start to see the whole XML declaration.
  std::size_t got = 0;
  for (std::size_t n = 1; got < 1024 && n > 0; got += n) n = read(raw.data() + got, raw.size() - got);
  const bool mend = readAsUtf8(std::string_view(raw.data(), got));

  xmlSAXHandler sax = handler;
  const QByteArray name = path.toUtf8();
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, name.constData());
  if (ctxt == nullptr) throw XmltvError(QStringLiteral("cannot create the XML reader"));
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> guard(ctxt, [](xmlParserCtxtPtr c) {
    if (c->myDoc) xmlFreeDoc(c->myDoc);
    c->myDoc = nullptr;
    xmlFreeParserCtxt(c);
  });
  ctxt->_private = &st;
  st.ctxt = ctxt;
  st.collector.internNames(ctxt->dict);
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOCDATA | XML_PARSE_NOWARNING |
                              XML_PARSE_NOERROR | XML_PARSE_COMPACT);

  auto check = [&](int rc) {
    if (!st.failure.isEmpty()) throw XmltvError(st.failure);
    if (rc != XML_ERR_OK || ctxt->wellFormed == 0 || ctxt->disableSAX) {
      const xmlError *e = xmlCtxtGetLastError(ctxt);
      QString message =
          e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("malformed XML");
      if (e) message += QStringLiteral(" (line %1)").arg(e->line);
      throw XmltvError(message);
    }
  };
  auto push = [&](const char *data, std::size_t size) {
    st.pushed += size;
    check(xmlParseChunk(ctxt, data, static_cast<int>(size), 0));
  };
  std::size_t kept = 0;  // bytes of an unfinished sequence moved to the front
  while (true) {
    const std::size_t total = kept + got;
    if (got == 0) {
      if (mend)
        mendUtf8(raw.data(), total, push);
      else if (total > 0)
        push(raw.data(), total);
      check(xmlParseChunk(ctxt, nullptr, 0, 1));
      break;
    }
    if (mend) {
      const std::size_t cut = utf8CutPoint(raw.data(), total);
      mendUtf8(raw.data(), cut, push);
      kept = total - cut;
      std::memmove(raw.data(), raw.data() + cut, kept);
    } else {
      push(raw.data(), total);
      kept = 0;
    }
    got = read(raw.data() + kept, raw.size() - kept);
  }
}

class Gather final : public XmltvSink {
 public:
  XmltvData data;
  void channel(XmltvChannel &&c) override { data.channels.push_back(std::move(c)); }
  void programme(XmltvProgramme &&p) override { data.programmes.push_back(std::move(p)); }
};

}  // namespace

void parseXmltvFile(const QString &path, const QDateTime &windowStart, const QDateTime &windowEnd,
                    XmltvSink &sink, const XmltvLimits &limits) {
  FileBytes file(path);
  char magic[2] = {0, 0};
  QFile peek(path);
  const bool gzip = peek.open(QIODevice::ReadOnly) && peek.read(magic, 2) == 2 &&
                    static_cast<unsigned char>(magic[0]) == 0x1F &&
                    static_cast<unsigned char>(magic[1]) == 0x8B;
  ParseState st{
      Collector(windowStart.toSecsSinceEpoch(), windowEnd.toSecsSinceEpoch(), limits.maxProgrammes, sink),
      limits};
  if (gzip) {
    GzipBytes unpacked(file);
    pump(unpacked, st, path);
  } else {
    pump(file, st, path);
  }
}

XmltvData parseXmltvFile(const QString &path, const QDateTime &windowStart, const QDateTime &windowEnd,
                         const XmltvLimits &limits) {
  Gather gather;
  parseXmltvFile(path, windowStart, windowEnd, gather, limits);
  return std::move(gather.data);
}

QFuture<XmltvData> parseXmltvFileInIsolate(const QString &path, const QDateTime &windowStart,
                                           const QDateTime &windowEnd) {
  return QtConcurrent::run(
      [path, windowStart, windowEnd] { return parseXmltvFile(path, windowStart, windowEnd); });
}

}  // namespace solvane
