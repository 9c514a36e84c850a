// Reads any bytes as a guide file twice, as they are and packed with gzip,
// and aborts when the two readings differ or when what is read breaks the
// promises of the reader: texts within the cap, trimmed and non-empty where
// they must be, programmes inside the window and of a possible length, times
// that read back the same when written in the guide's own form. A third
// reading under tight limits (depth, size, programmes) may only refuse: when
// it reads, it reads what the first did.
#include "data/epg/xmltv_parser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

using namespace solvane;

namespace {

const QDateTime kWindowStart(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime kWindowEnd(QDate(2024, 1, 4), QTime(0, 0), Qt::UTC);

[[noreturn]] void fail(const char *what, const QString &detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

QByteArray gzip(QByteArrayView plain) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("zlib", {});
  QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(plain.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) fail("zlib", {});
  out.resize(static_cast<qsizetype>(z.total_out));
  deflateEnd(&z);
  return out;
}

QString write(const QString &name, QByteArrayView bytes) {
  static const QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), bytes.size()) != bytes.size())
    fail("cannot write", path);
  return path;
}

std::optional<XmltvData> read(const QString &path, const XmltvLimits &limits = {}) {
  try {
    return parseXmltvFile(path, kWindowStart, kWindowEnd, limits);
  } catch (const XmltvError &) {
    return std::nullopt;
  }
}

void checkText(const QString &text, const char *field, bool trimmed) {
  if (text.toUtf8().size() > kXmltvMaxTextBytes)
    fail("text over the cap", QString::fromLatin1(field) + u": "_qs + QString::number(text.toUtf8().size()));
  if (trimmed && (text.isEmpty() || text != text.trimmed()))
    fail("empty or untrimmed text", QString::fromLatin1(field) + u": ["_qs + text + u']');
}

void checkText(const std::optional<QString> &text, const char *field) {
  if (text) checkText(*text, field, true);
}

// The time written as the guide's "YYYYMMDDhhmmss +hhmm" in another zone
// reads back as the same instant.
void checkRoundTrip(const QDateTime &time, int offsetMinutes) {
  const QDateTime local = time.addSecs(offsetMinutes * 60);
  // The guide's form has four-digit years only.
  if (local.date().year() < 1000 || local.date().year() > 9999) return;
  const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  const QString text = local.toString(u"yyyyMMddHHmmss"_qs) + (offsetMinutes < 0 ? u" -"_qs : u" +"_qs) +
                       QStringLiteral("%1%2").arg(a / 60, 2, 10, QChar(u'0')).arg(a % 60, 2, 10, QChar(u'0'));
  if (parseXmltvDate(text) != time)
    fail("time does not read back", text + u" / "_qs + time.toString(Qt::ISODate));
}

void check(const XmltvData &data) {
  for (const XmltvChannel &c : data.channels) {
    checkText(c.id, "channel id", false);
    checkText(c.icon, "icon");
    for (const QString &name : c.displayNames) checkText(name, "display name", true);
    checkText(c.displayNames.join(u'\n'), "display names", false);
  }
  for (const XmltvProgramme &p : data.programmes) {
    checkText(p.channelId, "programme channel", false);
    checkText(p.title, "title", true);
    checkText(p.subTitle, "sub-title");
    checkText(p.description, "description");
    checkText(p.category, "category");
    if (!p.start.isValid() || !p.stop.isValid() || p.start.timeSpec() != Qt::UTC ||
        p.stop.timeSpec() != Qt::UTC)
      fail("invalid or local time", p.title);
    if (p.stop <= kWindowStart || p.start >= kWindowEnd) fail("programme outside the window", p.title);
    if (p.stop <= p.start || p.start.secsTo(p.stop) > kXmltvMaxProgrammeSeconds)
      fail("impossible programme length", p.title);
    checkRoundTrip(p.start, 0);
    checkRoundTrip(p.stop, -90);
    checkRoundTrip(p.start, 5 * 60 + 45);
  }
}

// A date text from the input, when it reads as a date of four-digit years,
// reads back the same once written in the guide's form.
void checkDateText(std::string_view bytes) {
  const auto secs = parseXmltvDateSeconds(bytes.substr(0, 32));
  if (!secs) return;
  const QDateTime time = QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
  if (time.date().year() < 1000 || time.date().year() > 9999) return;
  const QString text = time.toString(u"yyyyMMddHHmmss"_qs) + u" +0000"_qs;
  const QByteArray utf8 = text.toUtf8();
  if (parseXmltvDateSeconds(std::string_view(utf8.constData(), utf8.size())) != secs)
    fail("date text does not read back", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  checkDateText(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
  const QString path = write(u"guide.xml"_qs, bytes);
  const std::optional<XmltvData> plain = read(path);
  if (plain) check(*plain);
  XmltvLimits tight;
  tight.maxDepth = 8;
  tight.maxProgrammes = 3;
  tight.maxUnpackedBytes = 4096;
  if (const std::optional<XmltvData> limited = read(path, tight)) {
    if (!plain) fail("read only under tight limits", {});
    if (limited->programmes.size() > 3) fail("more programmes than the limit", {});
    if (limited->channels != plain->channels || limited->programmes != plain->programmes)
      fail("tight limits change what is read", {});
  }
  // Bytes that start like gzip are read as gzip: their packed form is another guide.
  if (bytes.startsWith("\x1F\x8B")) return 0;
  const std::optional<XmltvData> packed = read(write(u"guide.xml.gz"_qs, gzip(bytes)));
  if (plain.has_value() != packed.has_value())
    fail("plain and gzip forms differ", plain ? u"gzip failed"_qs : u"plain failed"_qs);
  if (!plain) return 0;
  if (plain->channels != packed->channels) fail("plain and gzip forms give different channels", {});
  if (plain->programmes != packed->programmes) fail("plain and gzip forms give different programmes", {});
  return 0;
}
