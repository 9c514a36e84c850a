#pragma once

#include "data/db/rows.h"
#include "data/health/health_status.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace solvane {

using ChannelRef = std::shared_ptr<const Channel>;
// A health record, shared and never changed.
using HealthRecord = std::shared_ptr<const StreamHealthData>;

// Stream address -> latest probe, read as a QHash of records is. The records
// are shared between copies of a map and with the links of merged channels,
// so a copy costs its table only; writing through operator[] puts a new
// record in place.
class HealthByUrl {
  using Table = QHash<QString, HealthRecord>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StreamHealthData;
    using difference_type = std::ptrdiff_t;
    using pointer = const StreamHealthData *;
    using reference = const StreamHealthData &;

    const_iterator() = default;
    explicit const_iterator(Table::const_iterator it) : it_(it) {}
    [[nodiscard]] const QString &key() const { return it_.key(); }
    [[nodiscard]] const StreamHealthData &value() const { return *it_.value(); }
    [[nodiscard]] const HealthRecord &record() const { return it_.value(); }
    const StreamHealthData &operator*() const { return *it_.value(); }
    const StreamHealthData *operator->() const { return it_.value().get(); }
    const_iterator &operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++it_;
      return was;
    }
    bool operator==(const const_iterator &o) const { return it_ == o.it_; }

   private:
    Table::const_iterator it_;
  };
  using iterator = const_iterator;

  [[nodiscard]] qsizetype size() const { return table_.size(); }
  [[nodiscard]] bool isEmpty() const { return table_.isEmpty(); }
  [[nodiscard]] bool empty() const { return table_.isEmpty(); }
  void reserve(qsizetype n) { table_.reserve(n); }
  void clear() { table_.clear(); }
  [[nodiscard]] bool contains(const QString &url) const { return table_.contains(url); }
  [[nodiscard]] const_iterator constFind(const QString &url) const {
    return const_iterator(table_.constFind(url));
  }
  [[nodiscard]] const_iterator find(const QString &url) const { return constFind(url); }
  [[nodiscard]] const_iterator cbegin() const { return const_iterator(table_.cbegin()); }
  [[nodiscard]] const_iterator cend() const { return const_iterator(table_.cend()); }
  [[nodiscard]] const_iterator begin() const { return cbegin(); }
  [[nodiscard]] const_iterator end() const { return cend(); }
  [[nodiscard]] const_iterator constBegin() const { return cbegin(); }
  [[nodiscard]] const_iterator constEnd() const { return cend(); }
  // A default record when absent.
  [[nodiscard]] StreamHealthData value(const QString &url) const {
    const auto it = table_.constFind(url);
    return it == table_.cend() ? StreamHealthData{} : **it;
  }
  // Null when absent.
  [[nodiscard]] HealthRecord record(const QString &url) const { return table_.value(url); }

  void insert(const QString &url, StreamHealthData record) {
    table_.insert(url, std::make_shared<const StreamHealthData>(std::move(record)));
  }
  // `record` is never null.
  void insert(const QString &url, HealthRecord record) { table_.insert(url, std::move(record)); }
  bool remove(const QString &url) { return table_.remove(url); }
  // A copy of the record (a default one when absent) in its place, to write to.
  StreamHealthData &operator[](const QString &url) {
    HealthRecord &slot = table_[url];
    auto fresh = std::make_shared<StreamHealthData>(slot ? *slot : StreamHealthData{});
    StreamHealthData &out = *fresh;
    slot = std::move(fresh);
    return out;
  }

  bool operator==(const HealthByUrl &o) const {
    if (table_.size() != o.table_.size()) return false;
    for (auto it = table_.cbegin(); it != table_.cend(); ++it) {
      const auto there = o.table_.constFind(it.key());
      if (there == o.table_.cend() || (*there != *it && !(**there == **it))) return false;
    }
    return true;
  }

 private:
  Table table_;
};

// How one health map differs from the one before it: the addresses whose
// record was added, changed or removed since `since`. A record listed that
// did not change costs a look-up; a change left out would go unseen.
struct HealthChanges {
  bool all = true;  // any record may have changed; `urls` means nothing
  std::weak_ptr<const HealthByUrl> since;
  QSet<QString> urls;
};

// One stream address of a merged channel: its row and the latest probe of
// exactly that address. Both are shared, never copied, because a merge runs
// over every visible row at every health publication.
struct StreamLink {
  ChannelRef channel;   // never null
  HealthRecord health;  // null when never checked

  // Absent without a health record or for an unrecognised code.
  std::optional<HealthStatus> status() const;
};

// A channel's links in order, read as a vector's elements are. Most
// channels have one link, which is held in place rather than on the heap.
class StreamLinks {
 public:
  using value_type = StreamLink;
  using iterator = StreamLink *;
  using const_iterator = const StreamLink *;

  StreamLinks() = default;
  StreamLinks(std::initializer_list<StreamLink> links) : StreamLinks(links.begin(), links.end()) {}
  template <class It>
  StreamLinks(It first, It last) {
    insert(end(), first, last);
  }

  [[nodiscard]] std::size_t size() const { return std::size_t(items_.size()); }
  [[nodiscard]] bool empty() const { return items_.isEmpty(); }
  void reserve(std::size_t n) { items_.reserve(qsizetype(n)); }

  iterator begin() { return items_.data(); }
  iterator end() { return items_.data() + items_.size(); }
  const_iterator begin() const { return items_.data(); }
  const_iterator end() const { return items_.data() + items_.size(); }

  StreamLink &operator[](std::size_t i) { return items_[qsizetype(i)]; }
  const StreamLink &operator[](std::size_t i) const { return items_[qsizetype(i)]; }
  [[nodiscard]] const StreamLink &at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("no such link");
    return (*this)[i];
  }
  StreamLink &front() { return items_.front(); }
  const StreamLink &front() const { return items_.front(); }
  StreamLink &back() { return items_.back(); }
  const StreamLink &back() const { return items_.back(); }

  void push_back(const StreamLink &link) { items_.append(link); }
  void push_back(StreamLink &&link) { items_.append(std::move(link)); }
  // Inserts [first, last) before `at`.
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    const qsizetype k = at - begin();
    QVarLengthArray<StreamLink, 1> tail(items_.begin() + k, items_.end());
    items_.resize(k);
    for (; first != last; ++first) items_.append(*first);
    for (StreamLink &link : tail) items_.append(std::move(link));
    return begin() + k;
  }

 private:
  QVarLengthArray<StreamLink, 1> items_;
};

// One logical channel made of every row with the same channel key. Shared
// as std::shared_ptr<const MergedChannel> and never changed once built; two
// merged channels are the same channel when their keys are equal.
struct MergedChannel {
  QString key;
  QString name;       // cleaned name of the best link's row
  SharedText logo;    // of the best link's row, else of the first row with one
  OptText groups;     // category names joined with ";"
  StreamLinks links;  // never empty, best first
  // The folded text a search looks in (see channelSearchText), in UTF-8:
  // a folded search token in UTF-8 is in it exactly where the token is in
  // the text. Made by the merge for each channel it builds, empty in a
  // channel made otherwise.
  QByteArray searchText;

  // Of the best link's row.
  std::optional<Utf8Text> tvgId() const { return links.front().channel->tvgId(); }
  std::optional<Utf8Text> tvgName() const { return links.front().channel->tvgName(); }
  const OptText &country() const { return links.front().channel->country; }

  // The greatest known height among links that are not broken; 0 counts.
  std::optional<std::int64_t> bestHeight() const;
  // Every link dead or geo-blocked; an unchecked link is not broken.
  bool allBroken() const;
};

using MergedChannelPtr = std::shared_ptr<const MergedChannel>;
using MergedChannelList = std::vector<MergedChannelPtr>;

// `list` shared; when its last owner lets a large one go, the channels it
// was the last owner of are freed on the discard thread (see core/discard.h).
std::shared_ptr<const MergedChannelList> shareChannelList(MergedChannelList list);

// Thresholds of the quality filter. A minimum height of 0 or less is not tested.
struct QualityRules {
  std::int64_t minHeight = 0;
  std::int64_t maxLoadMs = 0;
};

class MergeCache;

// Folds rows (in the caller's order) into merged channels in first-seen
// order. A channel links every address of its rows once (through its first
// row with it), even an address that another channel links as well; a
// channel all of whose addresses belong to channels listed before it is the
// same stream listed again and is left out. The links share the rows and the
// health records (`healthByUrl` may be null: no records).
// `cache` keeps the grouping of the last row list: called again with the
// same row objects in the same order (a health publication), only the links
// are ranked again, and a channel whose records did not change is handed out
// as the same object. So keep the row list between health publications
// rather than copying its rows.
MergedChannelList mergeChannels(const std::vector<ChannelRef> &rows,
                                const std::shared_ptr<const HealthByUrl> &healthByUrl, MergeCache &cache);
// The same when `changes` lead to `healthByUrl` from the map of the cache's
// last merge of these rows: only the channels that link a changed address
// are looked at, the rest are handed out as they were. Otherwise (changes
// of all, from another map, or new rows) the merge above.
MergedChannelList mergeChannels(const std::vector<ChannelRef> &rows,
                                const std::shared_ptr<const HealthByUrl> &healthByUrl,
                                const HealthChanges &changes, MergeCache &cache);
// The same with a cache of its own, so the grouping is made afresh (tests,
// one-off merges); plain values are copied into shared storage first.
MergedChannelList mergeChannels(const std::vector<ChannelRef> &rows,
                                const std::shared_ptr<const HealthByUrl> &healthByUrl);
MergedChannelList mergeChannels(const std::vector<Channel> &rows, const HealthByUrl &healthByUrl);

// What one sequence of merges keeps between calls: the last merge's grouping
// and channels, so nothing of an earlier row list. (Remembering keys and
// names across row lists cost more in hashing and memory than it saved.)
// One owner merges with it at a time.
class MergeCache {
 public:
  MergeCache();
  ~MergeCache();
  MergeCache(const MergeCache &) = delete;
  MergeCache &operator=(const MergeCache &) = delete;

 private:
  friend MergedChannelList mergeChannels(const std::vector<ChannelRef> &,
                                         const std::shared_ptr<const HealthByUrl> &, const HealthChanges &,
                                         MergeCache &);
  struct State;
  std::unique_ptr<State> state_;
};

// References to every row of a shared row list, sharing its ownership.
std::vector<ChannelRef> channelRefs(const std::shared_ptr<const std::vector<Channel>> &rows);

// The channel key: the normalised tvg id, else "n:" + normalised name, else
// "u:" + stream address. An id that normalises to nothing (such as "@SD")
// falls through to the name, so it cannot gather unrelated channels.
QString mergeKey(const Channel &row);

// Lower-cased, without Hebrew points (U+0591 to U+05C7) and Arabic vowel
// marks (U+064B to U+065F), every run of white space and of - _ . , ' " ! ?
// : ; ( ) [ ] | / made one blank, trimmed.
QString foldForSearch(QStringView text);
// The folded text of name, tvg name, categories, the best row's country and
// the names of all link rows in link order, separated by blanks.
QString channelSearchText(const MergedChannel &channel);

// The display form of a channel name: without bracketed tags, resolution
// marks in parentheses and the circled G and Y marks; the trimmed input when
// nothing would be left.
QString cleanDisplayName(const QString &name);

// Negative when a ranks before b: by status, then height (higher first), then
// response time (lower first).
int compareLinks(const StreamLink &a, const StreamLink &b);

// ok 0, slow 1, never checked 2, unknown 3, geo-blocked 4, dead 5.
int statusRank(std::optional<HealthStatus> status);

// ok, or slow with a response time, within maxLoadMs when the record holds a
// time, and at least minHeight tall when that is above 0.
bool linkQualifies(const StreamLink &link, const QualityRules &rules);

// The channel with only its qualifying links: null when none qualifies, the
// very same object when all do. Name and logo are kept as they were.
MergedChannelPtr keepQualityLinks(const MergedChannelPtr &channel, const QualityRules &rules);

}  // namespace solvane
