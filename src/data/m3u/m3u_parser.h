#pragma once

#include "core/error.h"
#include "core/opt_text.h"
#include "data/db/rows.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QException>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace solvane {

// One playlist entry before it is stored as a channel row: the columns a
// playlist gives (see data/db/channel_columns.h), held as a stored row holds
// them. Every text field is trimmed and non-empty, or absent (a quoted
// player-option value keeps blanks inside its quotes), and at most
// kM3uMaxTextBytes long in UTF-8. The name, tvg name and group hold no
// control characters; a logo is an http or https address. The packed texts
// (address, name, tvg id and name, logo) lie in UTF-8 blocks that the reader
// shares among many entries, so that an entry costs no allocation of its
// own; the other texts repeat across a playlist and are shared.
struct M3uEntry : ChannelTextFields {
#define SOLVANE_M3U_MEMBER(kind, member, Member, column) \
  SOLVANE_IF_MEMBER_##kind(SOLVANE_IF_ENTRY_##kind(SOLVANE_ROW_TYPE_##kind member{};))
  SOLVANE_CHANNEL_COLUMNS(SOLVANE_M3U_MEMBER)
#undef SOLVANE_M3U_MEMBER
  // catchupType is lower case; catchupDays is present exactly when it is.

  // "M3uEntry(<name>, <url>)"
  QString toString() const;

  friend bool operator==(const M3uEntry &a, const M3uEntry &b);
};

// An owned copy of an optional text view.
inline std::optional<QString> ownedText(std::optional<QStringView> v) {
  return v ? std::optional<QString>(v->toString()) : std::nullopt;
}
inline std::optional<QString> ownedText(std::optional<Utf8Text> v) {
  return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

// The longest text field kept, in UTF-8 bytes; a longer one is cut between
// characters. An address that long is no address: its line is refused.
inline constexpr qsizetype kM3uMaxTextBytes = 64 * 1024;
// A longer line (after decoding, in UTF-8 bytes) is refused whole.
inline constexpr qsizetype kM3uMaxLineBytes = 1024 * 1024;

struct M3uPlaylist {
  std::vector<M3uEntry> entries;  // file order
  QStringList epgUrls;            // guide addresses of the header lines, first appearance order
  qsizetype refusedLines = 0;     // lines left out for their length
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

// The playlist's bytes as text (a leading byte-order mark dropped), line by
// line: a line of valid UTF-8 is UTF-8; any other is lenient UTF-8 when that
// holds fewer replacement characters than other non-ASCII characters, else
// Latin-1. Never fails.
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

// Removes the entries whose address is not a network stream
// (isAllowedStreamUrl: local files, bare paths, engine protocols) and returns
// how many went. The reader keeps them; what is stored or offered must not.
qsizetype dropEntriesWithoutStreamLink(M3uPlaylist &playlist);

// Decodes and parses on a worker of its own; the bytes are moved in and the
// playlist, or the very exception the parse threw, comes back. Exceptions
// that are not QExceptions arrive wrapped in QUnhandledException, which keeps
// the original exception_ptr.
QFuture<M3uPlaylist> parseM3uBytesInIsolate(QByteArray bytes);

}  // namespace solvane
