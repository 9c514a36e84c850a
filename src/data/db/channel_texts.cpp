/*
 * Packs the texts of channel rows as UTF-8 records into reference-counted blocks. A writer appends
 * records: begin makes room, put and same fill fields, and finish stores the sizes and gives a
 * handle of block and offset. Readers find a text by adding up the sizes before it. The writer and
 * the handles share a block, which is freed with its last holder, so one small handle can keep a
 * large block alive.
 */
#include "data/db/channel_texts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace solvane {

// A block of records. A record is one size per field (or a mark: absent, or
// the same as an earlier field), then the present texts in field order.
struct TextChunk {
  std::atomic<int> refs;
  // Bytes for records behind this struct; the struct itself is not counted.
  std::uint32_t capacity;
  [[nodiscard]] char *data() { return reinterpret_cast<char *>(this + 1); }
};

namespace {

// Has the kSame bit set too, so a size must be compared with kAbsent before that bit is tested.
constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
// The lower bits then hold the number of the field whose text is used, so a real size must stay
// below this value.
constexpr std::uint32_t kSame = 0x80000000;
constexpr std::size_t kHeader = sizeof(std::uint32_t) * ChannelTexts::kCount;
// Limits the doubling only; a single record that needs more still gets a block of its own size.
constexpr std::size_t kMaxBlock = 8 << 20;

void retain(TextChunk *c) noexcept {
  // Relaxed order is enough: the caller already holds a reference, so the block cannot go
  // meanwhile.
  if (c) c->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(TextChunk *c) noexcept {
  // The last holder must see what the others did with the block before it frees it, hence acquire
  // and release.
  if (c && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    c->~TextChunk();
    ::operator delete(c);
  }
}

TextChunk *newChunk(std::size_t capacity) {
  void *p = ::operator new(sizeof(TextChunk) + capacity);
  auto *c = new (p) TextChunk{{1}, std::uint32_t(capacity)};
#ifdef __linux__
  // A large list lives mostly in the largest blocks: large pages spare a
  // fault for every 4 KiB of them (a hint; failure is harmless).
  constexpr std::uintptr_t kLarge = 2 << 20;
  if (capacity >= 4 * kLarge) {
    // Only whole large pages inside the block are advised: with data at 3 MiB and 8 MiB of
    // capacity, the range is 4 to 10 MiB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(c->data()) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(c->data()) + capacity) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
  return c;
}

std::array<std::uint32_t, ChannelTexts::kCount> sizesAt(TextChunk *c, std::uint32_t at) {
  std::array<std::uint32_t, ChannelTexts::kCount> sizes;
  std::memcpy(sizes.data(), c->data() + at, kHeader);
  return sizes;
}

// Where field f's text starts and how long it is; false when absent.
bool locate(TextChunk *c, std::uint32_t at, int f, std::uint32_t &start, std::uint32_t &size) {
  // With sizes 5, 20, same as 0, absent, 7, field 4 starts 25 bytes after the header, and field 2
  // gives the 5 bytes of field 0.
  const auto sizes = sizesAt(c, at);
  if (sizes[f] == kAbsent) return false;
  // Only one step is followed, so the field pointed to must hold a text itself.
  if (sizes[f] & kSame) f = int(sizes[f] & ~kSame);
  start = at + std::uint32_t(kHeader);
  for (int g = 0; g < f; ++g) {
    if (sizes[g] != kAbsent && !(sizes[g] & kSame)) start += sizes[g];
  }
  size = sizes[f];
  return true;
}

// Bytes enough for the texts in UTF-8.
std::size_t roomFor(const ChannelTexts::Values &values) {
  std::size_t room = 0;
  for (const auto &v : values) {
    if (!v) continue;
    // An upper bound by encoding: a UTF-16 unit takes at most 3 bytes (a surrogate pair 4 for its
    // two units), a Latin-1 character at most 2.
    room += v->visit([](auto text) {
      using View = decltype(text);
      return std::size_t(text.size()) * (std::is_same_v<View, QStringView>         ? 3
                                         : std::is_same_v<View, QLatin1StringView> ? 2
                                                                                   : 1);
    });
  }
  return room;
}

}  // namespace

QString Utf8Text::toString() const {
  if (size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) {
    // QString::fromUtf8 drops a leading mark.
    QStringDecoder keep(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return keep.decode(QByteArrayView(data_, size_));
  }
  return QString::fromUtf8(data_, size_);
}

SharedText::SharedText(const SharedText &o) noexcept : chunk_(o.chunk_), at_(o.at_), size_(o.size_) {
  retain(chunk_);
}
// Takes over the reference without counting; the source is left without a block and reads as
// empty.
SharedText::SharedText(SharedText &&o) noexcept
    : chunk_(std::exchange(o.chunk_, nullptr)), at_(o.at_), size_(o.size_) {}
SharedText &SharedText::operator=(const SharedText &o) noexcept {
  // Counting the new block before the old one is let go keeps self-assignment correct; the old
  // reference leaves with `copy`.
  SharedText copy(o);
  std::swap(chunk_, copy.chunk_);
  at_ = copy.at_;
  size_ = copy.size_;
  return *this;
}
SharedText &SharedText::operator=(SharedText &&o) noexcept {
  SharedText moved(std::move(o));
  std::swap(chunk_, moved.chunk_);
  at_ = moved.at_;
  size_ = moved.size_;
  return *this;
}
SharedText::~SharedText() { release(chunk_); }

Utf8Text SharedText::text() const noexcept {
  return chunk_ ? Utf8Text(chunk_->data() + at_, size_) : Utf8Text();
}

// Takes over a reference the caller has already counted, as finish does.
ChannelTexts::ChannelTexts(TextChunk *chunk, std::uint32_t at) noexcept : chunk_(chunk), at_(at) {}
ChannelTexts::ChannelTexts(const ChannelTexts &o) noexcept : chunk_(o.chunk_), at_(o.at_) { retain(chunk_); }
ChannelTexts::ChannelTexts(ChannelTexts &&o) noexcept
    : chunk_(std::exchange(o.chunk_, nullptr)), at_(o.at_) {}
ChannelTexts &ChannelTexts::operator=(const ChannelTexts &o) noexcept {
  ChannelTexts copy(o);
  std::swap(chunk_, copy.chunk_);
  at_ = copy.at_;
  return *this;
}
ChannelTexts &ChannelTexts::operator=(ChannelTexts &&o) noexcept {
  ChannelTexts moved(std::move(o));
  std::swap(chunk_, moved.chunk_);
  at_ = moved.at_;
  return *this;
}
ChannelTexts::~ChannelTexts() { release(chunk_); }

ChannelTexts::ChannelTexts(const Values &values) {
  // The block is made for this one record, and once the writer is gone only the handle holds it.
  ChannelTextsWriter writer(kHeader + roomFor(values));
  *this = writer.write(values);
}

// The view borrows from the block and is valid only while something holds it. An empty text is
// present with size 0, unlike an absent one.
std::optional<Utf8Text> ChannelTexts::at(int field) const noexcept {
  if (!chunk_) return std::nullopt;
  std::uint32_t start = 0, size = 0;
  if (!locate(chunk_, at_, field, start, size)) return std::nullopt;
  return Utf8Text(chunk_->data() + start, size);
}

Utf8Text ChannelTexts::text(int field) const noexcept { return at(field).value_or(Utf8Text()); }

SharedText ChannelTexts::shared(int field) const noexcept {
  SharedText s;
  // The offset found is that of the text, not of its record, so the result needs no further
  // lookup.
  if (!chunk_ || !locate(chunk_, at_, field, s.at_, s.size_)) return s;
  s.chunk_ = chunk_;
  retain(chunk_);
  return s;
}

ChannelTexts::Values ChannelTexts::values() const {
  Values v;
  for (int f = 0; f < kCount; ++f) {
    // A field marked as the same comes back as its full text, so after a change of the name it
    // keeps the old one.
    if (const auto t = at(f)) v[f] = QAnyStringView(t->view());
  }
  return v;
}

ChannelTexts ChannelTexts::with(int field, const TextArg &value) const {
  Values v = values();
  v[field] = value.text();
  return ChannelTexts(v);  // the views into this record are read before it goes
}

bool operator==(const ChannelTexts &a, const ChannelTexts &b) noexcept {
  if (a.chunk_ == b.chunk_ && a.at_ == b.at_) return true;
  for (int f = 0; f < ChannelTexts::kCount; ++f) {
    // Compares texts, not marks: a shared name equals a written-out copy, while absent and empty
    // differ.
    if (a.at(f) != b.at(f)) return false;
  }
  return true;
}

ChannelTextsWriter::ChannelTextsWriter(std::size_t firstBlock)
    : next_(std::max<std::size_t>(firstBlock, 64)) {}

ChannelTextsWriter::~ChannelTextsWriter() { release(chunk_); }

void ChannelTextsWriter::reserve(std::size_t bytes) {
  if (chunk_ && used_ + bytes <= chunk_->capacity) return;
  // Records already in the old block live on through their handles; its unused rest is given up.
  release(chunk_);
  // Blocks double up to 8 MiB: a large list lives mostly in a few blocks,
  // while a small one keeps small blocks.
  chunk_ = newChunk(std::max(next_, bytes));
  next_ = std::min(next_ * 2, kMaxBlock);
  used_ = 0;
}

void ChannelTextsWriter::begin(std::size_t room) {
  // The only check of space: put does not test it, so `room` must cover the texts put until
  // finish.
  reserve(kHeader + room);
  start_ = used_;
  cursor_ = chunk_->data() + start_ + kHeader;
  // Fields that are not put stay absent.
  sizes_.fill(kAbsent);
}

// Fields must be put in ascending order, because locate adds up sizes in field order.
void ChannelTextsWriter::put(int field, std::string_view utf8) {
  if (!utf8.empty()) std::memcpy(cursor_, utf8.data(), utf8.size());
  cursor_ += utf8.size();
  sizes_[field] = std::uint32_t(utf8.size());
}

void ChannelTextsWriter::put(int field, QStringView text) {
  char *const from = cursor_;
  cursor_ = utf8_.appendToBuffer(cursor_, text);
  sizes_[field] = std::uint32_t(cursor_ - from);
}

void ChannelTextsWriter::same(int field, int as) { sizes_[field] = kSame | std::uint32_t(as); }

ChannelTexts ChannelTextsWriter::finish() {
  char *const data = chunk_->data();
  std::memcpy(data + start_, sizes_.data(), kHeader);
  // Rounded up to 4 so the next record's sizes start aligned: an end at 41 gives 44. Room asked
  // for but not used stays free.
  used_ = (std::size_t(cursor_ - data) + 3) & ~std::size_t(3);
  // This reference is for the handle; the writer keeps its own.
  retain(chunk_);
  return ChannelTexts(chunk_, std::uint32_t(start_));
}

ChannelTexts ChannelTextsWriter::write(const ChannelTexts::Values &values) {
  begin(roomFor(values));
  constexpr int kName = channelcolumns::kName;
  for (int f = 0; f < ChannelTexts::kCount; ++f) {
    const auto &v = values[f];
    if (!v) continue;
    // A text equal to the name takes the name's place.
    if (f != kName && values[kName] && QAnyStringView::equal(*v, *values[kName])) {
      same(f, kName);
      continue;
    }
    v->visit([this, f](auto text) {
      using View = decltype(text);
      if constexpr (std::is_same_v<View, QStringView>)
        put(f, text);
      else if constexpr (std::is_same_v<View, QLatin1StringView>)
        put(f, QStringView(text.toString()));
      else
        put(f, std::string_view(text.data(), std::size_t(text.size())));
    });
  }
  return finish();
}

void ChannelTextsWriter::takeBack(ChannelTexts &&texts) {
  // The caller's handle is emptied even when the space cannot be won back.
  ChannelTexts gone(std::move(texts));
  if (!gone.chunk_ || gone.chunk_ != chunk_ || gone.at_ + kHeader > used_) return;
  // Only the writer and `gone` hold the block, and nothing was written after it.
  const auto sizes = sizesAt(chunk_, gone.at_);
  // Works out the record's end as finish did; only the last record ends at used_.
  std::size_t end = gone.at_ + kHeader;
  for (std::uint32_t s : sizes) {
    if (s != kAbsent && !(s & kSame)) end += s;
  }
  end = (end + 3) & ~std::size_t(3);
  // A further holder, such as a copy or a SharedText of this record, makes the count more than 2,
  // and the bytes must stay.
  if (end != used_ || chunk_->refs.load(std::memory_order_acquire) != 2) return;
  used_ = gone.at_;
}

}  // namespace solvane
