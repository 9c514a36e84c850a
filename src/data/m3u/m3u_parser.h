#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QException>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace solvane {

// One playlist entry before it is stored as a channel row; a value that is
// copied, never changed in place. Every text field is trimmed and non-empty,
// or absent (a quoted player-option value keeps blanks inside its quotes).
struct M3uEntry {
  QString name;
  QString url;
  std::optional<QString> tvgId;
  std::optional<QString> tvgName;
  std::optional<QString> logo;
  std::optional<QString> groupTitle;
  std::optional<QString> language;
  std::optional<QString> country;
  std::optional<QString> userAgent;
  std::optional<QString> referrer;
  std::optional<QString> catchupType;       // lower case
  std::optional<std::int64_t> catchupDays;  // present exactly when catchupType is
  std::optional<QString> catchupSource;

  // "M3uEntry(<name>, <url>)"
  QString toString() const;

  friend bool operator==(const M3uEntry &, const M3uEntry &) = default;
};

struct M3uPlaylist {
  std::vector<M3uEntry> entries;  // file order
  QStringList epgUrls;            // guide addresses of the header lines, first appearance order
};

// The one failure of the reader: "Not an M3U playlist" or "No entries".
// A QException so that it crosses a QFuture unchanged.
class M3uFormatException : public Error {
 public:
  explicit M3uFormatException(QString message);

  const QString &message() const { return message_; }
  // "M3uFormatException: <message>"
  QString toString() const;
  const char *what() const noexcept override { return what_.constData(); }

  void raise() const override { throw *this; }
  M3uFormatException *clone() const override { return new M3uFormatException(*this); }

 private:
  QString message_;
  QByteArray what_;
};

inline const QString kNotM3uMessage = QStringLiteral("Not an M3U playlist");
inline const QString kNoEntriesMessage = QStringLiteral("No entries");

// The playlist's bytes as text: UTF-8 (byte-order mark dropped) when valid;
// otherwise lenient UTF-8 when it holds fewer replacement characters than
// other non-ASCII characters, else Latin-1. Never fails.
QString decodeM3uBytes(QByteArrayView bytes);

class M3uParser {
 public:
  M3uParser() = delete;

  // One pass over the lines of `text`; throws M3uFormatException.
  static M3uPlaylist parse(QStringView text);
};

// The same as M3uParser::parse(decodeM3uBytes(bytes)), scanning the bytes
// without building the whole text; throws M3uFormatException.
M3uPlaylist parseM3uBytes(QByteArrayView bytes);

// Decodes and parses on a worker of its own; the bytes are moved in and the
// playlist, or the very exception the parse threw, comes back. Exceptions
// that are not QExceptions arrive wrapped in QUnhandledException, which keeps
// the original exception_ptr.
QFuture<M3uPlaylist> parseM3uBytesInIsolate(QByteArray bytes);

}  // namespace solvane
