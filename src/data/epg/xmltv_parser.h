#pragma once

// Reading XMLTV guide files: channels and the programmes that touch a time
// window. Files are streamed (gzip detected by its magic bytes, several
// members too) through libxml2's SAX2 interface without network access,
// without loading a DTD and without external entities; internal entities of
// the document's own DOCTYPE are expanded. An external entity is never read:
// it stands for nothing. What entities may add is bounded (a file whose
// entities repeat text past a few times its own size fails), and every text
// kept is cut to kXmltvMaxTextBytes.
//
// Text is read as UTF-8 with malformed sequences replaced, unless the XML
// declaration names another encoding, which is then honoured.
//
// A guide past the bounds of XmltvLimits fails. A programme whose stop is
// not after its start, or that lasts longer than kXmltvMaxProgrammeSeconds,
// is dropped.

#include "core/error.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace solvane {

// The longest text kept, in UTF-8 bytes, for every text of a channel or a
// programme; a channel's display names together, joined by line feeds, stay
// within it too (later names are dropped).
inline constexpr qsizetype kXmltvMaxTextBytes = 64 * 1024;

// A programme longer than this is no real one.
inline constexpr std::int64_t kXmltvMaxProgrammeSeconds = 7 * 24 * 3600;

// Bounds far above real guides; tests set small ones.
struct XmltvLimits {
  // Elements open at once: a guide nests a handful.
  int maxDepth = 64;
  // XML bytes read, after gzip: the largest guides are about 2 GB.
  std::uint64_t maxUnpackedBytes = 4ULL * 1024 * 1024 * 1024;
  // Programmes inside the window: the largest guides hold about 2 million in all.
  std::int64_t maxProgrammes = 5'000'000;
};

struct XmltvChannel {
  QString id;
  QStringList displayNames;  // non-empty ones, in file order
  std::optional<QString> icon;

  bool operator==(const XmltvChannel &) const = default;
};

struct XmltvProgramme {
  QString channelId;
  QDateTime start;  // UTC
  QDateTime stop;   // UTC
  QString title;
  std::optional<QString> subTitle;
  std::optional<QString> description;
  std::optional<QString> category;

  bool operator==(const XmltvProgramme &) const = default;
};

struct XmltvData {
  std::vector<XmltvChannel> channels;
  std::vector<XmltvProgramme> programmes;
};

// Receives what a file holds, in file order, as it is read.
class XmltvSink {
 public:
  virtual ~XmltvSink() = default;
  virtual void channel(XmltvChannel &&channel) = 0;
  virtual void programme(XmltvProgramme &&programme) = 0;
  // Set once the sink takes nothing more: the read ends with it as the reason.
  [[nodiscard]] virtual std::optional<QString> stopReason() const { return std::nullopt; }
};

// A file that cannot be read: unreadable, truncated or corrupt gzip, an XML
// syntax error, an undeclared entity, entities that expand past the bound,
// an unknown encoding, a guide past its limits.
class XmltvError : public Error {
 public:
  explicit XmltvError(QString message) : Error(std::move(message)) {}
  void raise() const override { throw *this; }
  [[nodiscard]] XmltvError *clone() const override { return new XmltvError(*this); }
};

// The reason a guide past XmltvLimits::maxProgrammes fails with.
[[nodiscard]] QString xmltvTooManyProgrammes(std::int64_t maxProgrammes);

// "YYYYMMDD[hh[mm[ss]]] [+hh[:]mm|Z]", leading and trailing text ignored
// after trimming. An offset outside -12:00..+14:00, or with 60 minutes or
// more, is not read. Absent for absent text, text that does not start with
// eight digits, and a date or time that does not exist (30 February,
// month 13, hour 24, second 60): its programme is dropped.
[[nodiscard]] std::optional<QDateTime> parseXmltvDate(const std::optional<QString> &text);
// The same on UTF-8 bytes, as seconds since the epoch.
[[nodiscard]] std::optional<std::int64_t> parseXmltvDateSeconds(std::string_view text);

// Streams the file into `sink`; programmes that end at or before the window
// start or begin at or after its end are never built. Throws XmltvError.
void parseXmltvFile(const QString &path, const QDateTime &windowStart, const QDateTime &windowEnd,
                    XmltvSink &sink, const XmltvLimits &limits = {});
[[nodiscard]] XmltvData parseXmltvFile(const QString &path, const QDateTime &windowStart,
                                       const QDateTime &windowEnd, const XmltvLimits &limits = {});
// parseXmltvFile on a worker of its own; the result (or its failure) is handed back.
[[nodiscard]] QFuture<XmltvData> parseXmltvFileInIsolate(const QString &path, const QDateTime &windowStart,
                                                         const QDateTime &windowEnd);

}  // namespace solvane
