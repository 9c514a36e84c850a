#pragma once

#include "core/error.h"
#include "core/opt_text.h"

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

// One playlist entry before it is stored as a channel row. Every text field
// is trimmed and non-empty, or absent (a quoted player-option value keeps
// blanks inside its quotes), and at most kM3uMaxTextBytes long in UTF-8.
// The name, tvg name and group hold no control characters; a logo is an
// http or https address. The entry's own texts (address, name, tvg name,
// tvg id, logo) lie in one string, which the reader shares among many
// entries, so that an entry costs no allocation of its own; the read
// functions return views into it, valid while the entry lives unchanged.
// The other texts repeat across a playlist and are shared.
struct M3uEntry {
  QStringView name() const { return text(kName); }
  QStringView url() const { return text(kUrl); }
  std::optional<QStringView> tvgId() const { return optionalText(kTvgId); }
  std::optional<QStringView> tvgName() const { return optionalText(kTvgName); }
  std::optional<QStringView> logo() const { return optionalText(kLogo); }

  void setName(QStringView v) { replace(kName, v); }
  void setUrl(QStringView v) { replace(kUrl, v); }
  void setTvgId(std::optional<QStringView> v) { replace(kTvgId, v); }
  void setTvgName(std::optional<QStringView> v) { replace(kTvgName, v); }
  void setLogo(std::optional<QStringView> v) { replace(kLogo, v); }

  OptText groupTitle;
  OptText language;
  OptText country;
  OptText userAgent;
  OptText referrer;
  OptText catchupType;                      // lower case
  std::optional<std::int64_t> catchupDays;  // present exactly when catchupType is
  OptText catchupSource;

  // "M3uEntry(<name>, <url>)"
  QString toString() const;

  friend bool operator==(const M3uEntry &a, const M3uEntry &b);

  enum Field { kUrl, kName, kTvgId, kTvgName, kLogo, kFieldCount };

  // Where each field lies in `texts`; a negative start marks an absent one.
  // Fields may overlap (a name that equals the tvg name). 32 bits: a
  // string of texts stays far below 2^31 characters.
  struct Layout {
    std::array<std::int32_t, kFieldCount> start{0, 0, -1, -1, -1};
    std::array<std::int32_t, kFieldCount> size{};
  };
  // Takes a string and its layout as built by the reader.
  void assignTexts(QString texts, const Layout &layout) {
    texts_ = std::move(texts);
    layout_ = layout;
  }

 private:
  QStringView text(Field f) const {
    return layout_.start[f] < 0 ? QStringView()
                                : QStringView(texts_).sliced(layout_.start[f], layout_.size[f]);
  }
  std::optional<QStringView> optionalText(Field f) const {
    if (layout_.start[f] < 0) return std::nullopt;
    return text(f);
  }
  void replace(Field f, std::optional<QStringView> v);

  QString texts_;
  Layout layout_;
};

// An owned copy of an optional text view.
inline std::optional<QString> ownedText(std::optional<QStringView> v) {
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
