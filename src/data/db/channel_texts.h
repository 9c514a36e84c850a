#pragma once

// The texts a channel row and a playlist entry hold of their own (name,
// address, tvg id and name, logo), in UTF-8, side by side in blocks that
// many rows share: a row costs one pointer and an offset for all of them.
// The database stores UTF-8 and the playlist is UTF-8, so a text is
// converted to a QString only where it is shown or compared by the UTF-16
// rules of the program.

#include "core/opt_text.h"
#include "data/db/channel_columns.h"

#include <QAnyStringView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <QUtf8StringView>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace solvane {

// A UTF-8 text of a row: a view, valid while the row lives unchanged.
class Utf8Text {
 public:
  constexpr Utf8Text() noexcept = default;
  constexpr Utf8Text(const char *data, qsizetype size) noexcept : data_(data), size_(size) {}

  [[nodiscard]] QUtf8StringView view() const noexcept { return {data_, size_}; }
  [[nodiscard]] std::string_view bytes() const noexcept {
    return size_ ? std::string_view(data_, std::size_t(size_)) : std::string_view();
  }
  [[nodiscard]] bool isEmpty() const noexcept { return size_ == 0; }
  // Size in UTF-8 bytes, not in characters.
  [[nodiscard]] qsizetype byteSize() const noexcept { return size_; }
  // Keeps a leading byte-order mark, as the text holds it.
  [[nodiscard]] QString toString() const;

  friend bool operator==(Utf8Text a, Utf8Text b) noexcept { return a.bytes() == b.bytes(); }
  friend bool operator==(Utf8Text a, QStringView b) noexcept { return QAnyStringView::equal(a.view(), b); }
  friend bool operator==(Utf8Text a, const QString &b) noexcept { return a == QStringView(b); }
  friend bool operator==(Utf8Text a, const char16_t *b) noexcept { return a == QStringView(b); }

 private:
  const char *data_ = nullptr;
  qsizetype size_ = 0;
};

// An optional text to set: absent, or UTF-16, or UTF-8.
class TextArg {
 public:
  TextArg(std::nullopt_t) {}                             // NOLINT(google-explicit-constructor)
  TextArg(QStringView v) : text_(v) {}                   // NOLINT(google-explicit-constructor)
  TextArg(const QString &v) : text_(QStringView(v)) {}   // NOLINT(google-explicit-constructor)
  TextArg(const char16_t *v) : text_(QStringView(v)) {}  // NOLINT(google-explicit-constructor)
  TextArg(Utf8Text v) : text_(v.view()) {}               // NOLINT(google-explicit-constructor)
  TextArg(const std::optional<QStringView> &v) {         // NOLINT(google-explicit-constructor)
    if (v) text_ = QAnyStringView(*v);
  }
  TextArg(const std::optional<QString> &v) {  // NOLINT(google-explicit-constructor)
    if (v) text_ = QAnyStringView(*v);
  }
  TextArg(const std::optional<Utf8Text> &v) {  // NOLINT(google-explicit-constructor)
    if (v) text_ = QAnyStringView(v->view());
  }
  TextArg(const OptText &v) {  // NOLINT(google-explicit-constructor)
    if (v) text_ = QAnyStringView(*v);
  }
  [[nodiscard]] const std::optional<QAnyStringView> &text() const { return text_; }

 private:
  std::optional<QAnyStringView> text_;
};

struct TextChunk;

// One of a row's packed texts that keeps its block alive: what a merged
// channel holds of its best row (its logo) without a copy.
class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(const SharedText &o) noexcept;
  SharedText(SharedText &&o) noexcept;
  SharedText &operator=(const SharedText &o) noexcept;
  SharedText &operator=(SharedText &&o) noexcept;
  ~SharedText();

  [[nodiscard]] bool has_value() const noexcept { return chunk_ != nullptr; }
  explicit operator bool() const noexcept { return chunk_ != nullptr; }
  // Reading an absent text gives an empty one.
  [[nodiscard]] Utf8Text text() const noexcept;
  [[nodiscard]] QString value_or(const QString &fallback) const {
    return chunk_ ? text().toString() : fallback;
  }
  friend bool operator==(const SharedText &a, const SharedText &b) noexcept {
    if (!a.chunk_ || !b.chunk_) return !a.chunk_ && !b.chunk_;
    return a.text() == b.text();
  }
  friend bool operator==(const SharedText &a, const QString &b) noexcept { return a && a.text() == b; }

 private:
  friend class ChannelTexts;
  TextChunk *chunk_ = nullptr;
  std::uint32_t at_ = 0;
  std::uint32_t size_ = 0;
};

// The packed texts of one row: a record in a shared block, read only.
class ChannelTexts {
 public:
  static constexpr int kCount = channelcolumns::kPackedCount;
  using Values = std::array<std::optional<QAnyStringView>, kCount>;

  ChannelTexts() noexcept = default;
  ChannelTexts(const ChannelTexts &o) noexcept;
  ChannelTexts(ChannelTexts &&o) noexcept;
  ChannelTexts &operator=(const ChannelTexts &o) noexcept;
  ChannelTexts &operator=(ChannelTexts &&o) noexcept;
  ~ChannelTexts();

  // In a block of their own.
  explicit ChannelTexts(const Values &values);

  [[nodiscard]] std::optional<Utf8Text> at(int field) const noexcept;
  // An absent text reads as an empty one.
  [[nodiscard]] Utf8Text text(int field) const noexcept;
  [[nodiscard]] SharedText shared(int field) const noexcept;
  [[nodiscard]] Values values() const;
  // A copy with one text replaced, in a block of its own.
  [[nodiscard]] ChannelTexts with(int field, const TextArg &value) const;

  // Text by text: where the texts lie does not count.
  friend bool operator==(const ChannelTexts &a, const ChannelTexts &b) noexcept;

 private:
  friend class ChannelTextsWriter;
  ChannelTexts(TextChunk *chunk, std::uint32_t at) noexcept;  // takes one reference
  TextChunk *chunk_ = nullptr;
  std::uint32_t at_ = 0;
};

// Writes records into blocks that grow as more are written, so a large list
// costs a few large allocations. Used by one thread at a time; a record
// handed out is never written again.
class ChannelTextsWriter {
 public:
  explicit ChannelTextsWriter(std::size_t firstBlock = 4096);
  ~ChannelTextsWriter();
  ChannelTextsWriter(const ChannelTextsWriter &) = delete;
  ChannelTextsWriter &operator=(const ChannelTextsWriter &) = delete;

  ChannelTexts write(const ChannelTexts::Values &values);

  // A record piece by piece, fields in order: begin() with room for the
  // texts' bytes (a UTF-16 text takes up to three bytes per unit), then
  // put or same for each present field, then finish().
  void begin(std::size_t room);
  void put(int field, std::string_view utf8);
  void put(int field, QStringView text);
  // The same text as an earlier field (a tvg name equal to the name).
  void same(int field, int as);
  ChannelTexts finish();

  // Gives the room of `texts` back when it is the last record written and
  // nothing else holds it (a row read and found equal to one already held).
  void takeBack(ChannelTexts &&texts);

 private:
  void reserve(std::size_t bytes);
  TextChunk *chunk_ = nullptr;
  std::size_t used_ = 0;
  std::size_t next_;       // size of the next block
  std::size_t start_ = 0;  // the record being written
  char *cursor_ = nullptr;
  std::array<std::uint32_t, ChannelTexts::kCount> sizes_{};
  QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

}  // namespace solvane
