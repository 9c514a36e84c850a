/*
 * Works out the group keys of merged channels, counts the groups and filters the list by group and
 * search text. Category keys are split from the channel's own text on demand, while country and
 * language keys go through a memo that has no lock and so stays on one thread. A search scans flat
 * UTF-8 copies of the list's texts: filterChannels starts building them in the background when a
 * large list is asked for unfiltered, and searchIndex later takes, awaits or builds them. The
 * index cache is shared by the whole process and guarded by a mutex.
 */
#include "domain/channels/channel_filter.h"

#include "data/epg/epg_urls.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace solvane {

namespace {

// Values keyed by merged-channel object that live only as long as their
// object: a dead object's entry is never returned (its address may be reused)
// and expired entries are swept once the map has doubled since the last sweep.
template <class V>
class ObjectMemo {
 public:
  // The reference stays good while the channel lives: rehashing an unordered_map does not move its
  // elements, and a sweep erases expired ones only.
  template <class Make>
  const V &get(const MergedChannelPtr &channel, Make &&make) {
    auto it = map_.find(channel.get());
    if (it != map_.end()) {
      // An expired owner at this address means that another object now lives there, so the entry
      // is recomputed in place and the map does not grow.
      if (!it->second.owner.expired()) return it->second.value;
      it->second = Entry{channel, make(*channel)};
      return it->second.value;
    }
    if (map_.size() >= sweepAt_) sweep();
    return map_.emplace(channel.get(), Entry{channel, make(*channel)}).first->second.value;
  }

 private:
  struct Entry {
    std::weak_ptr<const MergedChannel> owner;
    V value;
  };
  void sweep() {
    std::erase_if(map_, [](const auto &kv) { return kv.second.owner.expired(); });
    // With 3000 live entries left the next sweep comes at 6000, with 100 left at 1024. Doubling
    // spreads the cost of a full pass over many insertions, and the floor spares small maps.
    sweepAt_ = std::max<std::size_t>(1024, map_.size() * 2);
  }
  std::unordered_map<const MergedChannel *, Entry> map_;
  std::size_t sweepAt_ = 1024;
};

// Keeps the order in which values were first seen. The search is linear, which suits the few keys
// of one channel.
void addUnique(QStringList &list, const QString &value) {
  if (!list.contains(value)) list.append(value);
}

// Keeps the rule that a channel has at least one key. A null QString equals an empty one, so a
// lookup with either finds it.
QStringList orEmptyKey(QStringList keys) {
  if (keys.isEmpty()) keys.append(QString());
  return keys;
}

}  // namespace

QString groupModeText(GroupMode mode) {
  switch (mode) {
    case GroupMode::category: return QStringLiteral("GroupMode.category");
    case GroupMode::country: return QStringLiteral("GroupMode.country");
    case GroupMode::language: return QStringLiteral("GroupMode.language");
  }
  return {};
}

// "News; ;Undefined;Sports" gives "News" and "Sports"; a text of "undefined" alone, or no text,
// gives the one empty key. categoryKeysContain and groupChannels repeat the same trimming and
// skipping, so a change here must be made in all three, or a group's count and its filtered list
// would differ.
QStringList groupsOf(const MergedChannel &channel) {
  QStringList keys;
  if (channel.groups) {
    for (const QStringView part : QStringView(*channel.groups).split(u';')) {
      const QStringView trimmed = part.trimmed();
      if (trimmed.isEmpty() || trimmed.compare(u"undefined", Qt::CaseInsensitive) == 0) continue;
      keys.append(trimmed.toString());
    }
  }
  return orEmptyKey(std::move(keys));
}

namespace {

// groupsOf(channel).contains(key), without building the list.
bool categoryKeysContain(const MergedChannel &channel, const QString &key) {
  bool any = false;
  if (channel.groups) {
    for (const QStringView part : QStringView(*channel.groups).tokenize(u';')) {
      const QStringView trimmed = part.trimmed();
      if (trimmed.isEmpty() || trimmed.compare(u"undefined", Qt::CaseInsensitive) == 0) continue;
      if (trimmed == key) return true;
      any = true;
    }
  }
  // The loop never matches an empty key, since empty parts are skipped. The empty key belongs to a
  // channel in which no real key was seen.
  return !any && key.isEmpty();
}

}  // namespace

QStringList countriesOf(const MergedChannel &channel) {
  QStringList keys;
  for (const StreamLink &link : channel.links) {
    // A link without a country adds nothing; the channel gets the empty key only when none of its
    // links has one.
    if (auto code = channelCountry(*link.channel)) addUnique(keys, *code);
  }
  return orEmptyKey(std::move(keys));
}

QStringList languagesOf(const MergedChannel &channel, const ChannelMeta &meta,
                        const SourceLanguages &sourceLanguages) {
  // The keys of all links gather in one list, in link order. Each link offers its own language
  // text first, then the languages known for its tvg id, and last the language of its source as a
  // fallback.
  QStringList keys;
  for (const StreamLink &link : channel.links) {
    const Channel &row = *link.channel;
    if (row.language) {
      QString text = *row.language;
      // Commas and semicolons both separate languages; a part that the metadata does not recognise
      // is dropped.
      text.replace(u',', u';');
      for (const QString &part : text.split(u';')) {
        if (auto code = meta.languageCode(part)) addUnique(keys, *code);
      }
    }
    if (const auto tvgId = row.tvgId()) {
      // "Abc.xx@HD" becomes "abc.xx": what follows the first @ is cut off, and the lower case
      // means that the map is looked up by lower-cased ids.
      const QString id = tvgId->toString().section(u'@', 0, 0).trimmed().toLower();
      const auto it = meta.channelLanguages.constFind(id);
      if (it != meta.channelLanguages.constEnd()) {
        for (const QString &code : *it) addUnique(keys, code);
      }
    }
    // Tests the keys of all links so far, not just this one's, so a source's language is not added
    // once an earlier link has given a key.
    if (keys.isEmpty()) {
      const auto it = sourceLanguages.constFind(row.sourceId);
      if (it != sourceLanguages.constEnd() && !it->isEmpty()) addUnique(keys, *it);
    }
  }
  return orEmptyKey(std::move(keys));
}

QString normalizeForSearch(const QString &text) { return foldForSearch(text); }

QString channelHaystack(const MergedChannelPtr &channel) {
  return channel->searchText.isEmpty() ? channelSearchText(*channel) : QString::fromUtf8(channel->searchText);
}

// The tokens must be folded as the haystack is, since the comparison is exact. An empty token list
// matches any channel.
bool matchesTokens(const MergedChannelPtr &channel, const QStringList &tokens) {
  const QString haystack = channelHaystack(channel);
  return std::all_of(tokens.begin(), tokens.end(), [&](const QString &t) { return haystack.contains(t); });
}

// Defined here so that the memo template stays out of the header.
struct GroupKeyFunction::Cache {
  ObjectMemo<QStringList> keys;
};

// A null argument is replaced by an empty value, so operator() can dereference both without a
// check. groupKeysProvider relies on this outside language mode and while the metadata is not
// loaded.
GroupKeyFunction::GroupKeyFunction(GroupMode mode, std::shared_ptr<const ChannelMeta> meta,
                                   std::shared_ptr<const SourceLanguages> sourceLanguages)
    : mode_(mode),
      meta_(meta ? std::move(meta) : std::make_shared<const ChannelMeta>()),
      sourceLanguages_(sourceLanguages ? std::move(sourceLanguages)
                                       : std::make_shared<const SourceLanguages>()),
      cache_(std::make_unique<Cache>()) {}

// Must stand after the definition of Cache, because unique_ptr needs the complete type to delete
// it.
GroupKeyFunction::~GroupKeyFunction() = default;

// Although const, this writes to the memo in country and language mode, so one value must not be
// called from two threads at once in those modes.
QStringList GroupKeyFunction::operator()(const MergedChannelPtr &channel) const {
  switch (mode_) {
    case GroupMode::category: return groupsOf(*channel);
    case GroupMode::country:
      return cache_->keys.get(channel, [](const MergedChannel &c) { return countriesOf(c); });
    case GroupMode::language:
      return cache_->keys.get(
          channel, [this](const MergedChannel &c) { return languagesOf(c, *meta_, *sourceLanguages_); });
  }
  // Reached only with a value outside the enum; it still yields the empty key.
  return {QString()};
}

bool GroupKeyFunction::contains(const MergedChannelPtr &channel, const QString &key) const {
  if (mode_ == GroupMode::category) return categoryKeysContain(*channel, key);
  return (*this)(channel).contains(key);
}

std::vector<GroupInfo> groupChannels(const MergedChannelList &channels, const GroupKeyFunction &keys) {
  std::vector<GroupInfo> groups;
  if (keys.mode() == GroupMode::category) {
    // Channels of one category text mostly share its string: the strings are
    // counted first, then each distinct one is split once, its keys counted
    // as views into it, so no list is built per channel.
    QHash<std::pair<const QChar *, qsizetype>, int> perText;
    int none = 0;
    for (const MergedChannelPtr &channel : channels) {
      if (channel->groups) {
        ++perText[{channel->groups->constData(), channel->groups->size()}];
      } else {
        ++none;
      }
    }
    // These views point into the channels' strings, so the channels must stay alive and unchanged
    // until the keys are copied out by toString.
    QHash<QStringView, int> counts;
    for (auto it = perText.cbegin(); it != perText.cend(); ++it) {
      bool any = false;
      for (const QStringView part : QStringView(it.key().first, it.key().second).tokenize(u';')) {
        const QStringView trimmed = part.trimmed();
        if (trimmed.isEmpty() || trimmed.compare(u"undefined", Qt::CaseInsensitive) == 0) continue;
        counts[trimmed] += it.value();
        any = true;
      }
      // A text such as ";" or "undefined" holds no key, so its channels join those without a text.
      if (!any) none += it.value();
    }
    // Added only when there are such channels, so that no empty group with a count of 0 appears.
    if (none > 0) counts[QStringView()] += none;
    groups.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      groups.push_back({it.key().toString(), it.value()});
  } else {
    QHash<QString, int> counts;
    for (const MergedChannelPtr &channel : channels) {
      for (const QString &key : keys(channel)) ++counts[key];
    }
    groups.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) groups.push_back({it.key(), it.value()});
  }
  // Keys are unique here, so the last comparison settles all ties and the result does not depend
  // on the hash's iteration order.
  std::sort(groups.begin(), groups.end(), [](const GroupInfo &a, const GroupInfo &b) {
    if (a.key.isEmpty() != b.key.isEmpty()) return b.key.isEmpty();
    if (a.count != b.count) return a.count > b.count;
    return a.key < b.key;
  });
  return groups;
}

namespace {

// The UTF-8 search texts of one list, in its order, in chunks of neighbouring
// channels: each chunk's texts copied end to end with a NUL after each. A
// keystroke scans these buffers, the chunks side by side on the worker pool,
// instead of every channel object (at 200,000 channels nearly all of a
// search's time went to fetching the objects, then to searching each text on
// its own).
struct SearchChunk {
  std::size_t first = 0;  // list position of its first channel
  std::size_t count = 0;
  QByteArray text;
  // Has count + 1 entries. The texts "ab" and "cde" are stored as ab, NUL, cde, NUL with starts 0,
  // 3, 7; text i runs from starts[i] to just before starts[i + 1] - 1, where its NUL stands.
  std::vector<qsizetype> starts;  // of each channel's text, and the end
};

struct SearchIndex {
  // Weak, so that a cached index does not keep a replaced list and its channels in memory.
  std::weak_ptr<const MergedChannelList> list;
  const MergedChannelList *address = nullptr;
  std::vector<SearchChunk> chunks;
};

constexpr std::size_t kChunkChannels = 8192;

// Expects first and count to be set. The first pass makes the missing texts and adds up the size,
// so that the second can copy into a buffer reserved once; both visit the channels in the same
// order, which lets nextMade pair each made text with its channel.
void fillChunk(SearchChunk &chunk, const MergedChannelList &channels) {
  chunk.starts.reserve(chunk.count + 1);
  std::vector<QByteArray> made;
  qsizetype bytes = 0;
  for (std::size_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
    const MergedChannelPtr &channel = channels[i];
    if (channel->searchText.isEmpty()) made.push_back(channelHaystack(channel).toUtf8());
    bytes += (channel->searchText.isEmpty() ? made.back().size() : channel->searchText.size()) + 1;
  }
  chunk.text.reserve(bytes);
  std::size_t nextMade = 0;
  for (std::size_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
    const MergedChannelPtr &channel = channels[i];
    chunk.starts.push_back(chunk.text.size());
    chunk.text.append(channel->searchText.isEmpty() ? made[nextMade++] : channel->searchText);
    chunk.text.append('\0');
  }
  chunk.starts.push_back(chunk.text.size());
}

std::shared_ptr<const SearchIndex> buildIndex(const std::shared_ptr<const MergedChannelList> &channels) {
  auto index = std::make_shared<SearchIndex>();
  index->list = channels;
  index->address = channels.get();
  // 20,000 channels give chunks of 8192, 8192 and 3616; an empty list gives none. Each worker then
  // fills a chunk of its own, so no lock is needed.
  const std::size_t n = channels->size();
  for (std::size_t first = 0; first < n; first += kChunkChannels)
    index->chunks.push_back(SearchChunk{first, std::min(kChunkChannels, n - first), {}, {}});
  QtConcurrent::blockingMap(index->chunks, [&channels](SearchChunk &chunk) { fillChunk(chunk, *channels); });
  return index;
}

// The address alone could belong to a later list at the same place. The two owner_before tests
// also require the same control block, which the weak pointer keeps from being reused.
bool indexes(const SearchIndex &index, const std::shared_ptr<const MergedChannelList> &channels) {
  return index.address == channels.get() && !index.list.owner_before(channels) &&
         !channels.owner_before(index.list);
}

// The index of the last list searched or prepared; one being built on the
// worker pool is waited for.
struct IndexCache {
  std::mutex mutex;
  std::shared_ptr<const SearchIndex> last;
  std::weak_ptr<const MergedChannelList> buildingFor;
  const MergedChannelList *buildingAddress = nullptr;
  QFuture<std::shared_ptr<const SearchIndex>> building;

  // Stays true after the build has finished, as the future is kept; its result is then there at
  // once.
  bool isBuilding(const std::shared_ptr<const MergedChannelList> &channels) const {
    return building.isValid() && buildingAddress == channels.get() && !buildingFor.owner_before(channels) &&
           !channels.owner_before(buildingFor);
  }
};

IndexCache &indexCache() {
  static IndexCache cache;
  return cache;
}

std::shared_ptr<const SearchIndex> searchIndex(const std::shared_ptr<const MergedChannelList> &channels) {
  IndexCache &cache = indexCache();
  QFuture<std::shared_ptr<const SearchIndex>> pending;
  {
    // The lock covers just the lookup and the copy of the future. Waiting or building happens
    // outside it, so other callers are not held up meanwhile.
    std::lock_guard lock(cache.mutex);
    if (cache.last && indexes(*cache.last, channels)) return cache.last;
    if (cache.isBuilding(channels)) pending = cache.building;
  }
  // Not yet started, it runs on this thread.
  std::shared_ptr<const SearchIndex> index = pending.isValid() ? pending.result() : nullptr;
  // The positions in an index mean nothing for another list, so a result is used only if it
  // belongs to this one.
  if (!index || !indexes(*index, channels)) index = buildIndex(channels);
  std::lock_guard lock(cache.mutex);
  // Replaces the index of the previous list; a search still using that one holds its own
  // reference.
  cache.last = index;
  return index;
}

// Builds the index of a list just shown on the worker pool, so that the
// first keystroke finds it made.
void prepareSearchIndex(const std::shared_ptr<const MergedChannelList> &channels) {
  // Below 16,384 channels, two full chunks, the index is left to the first search.
  if (channels->size() < 2 * kChunkChannels) return;
  IndexCache &cache = indexCache();
  std::lock_guard lock(cache.mutex);
  if ((cache.last && indexes(*cache.last, channels)) || cache.isBuilding(channels)) return;
  // Set under the same lock as the future, so that isBuilding never sees the list of one build
  // with the future of another.
  cache.buildingFor = channels;
  cache.buildingAddress = channels.get();
  // The weak capture lets a list replaced before the task starts be freed, and the task then
  // returns null. Once running, it holds the list until the index is made.
  cache.building = QtConcurrent::run([weak = std::weak_ptr<const MergedChannelList>(channels)] {
    const std::shared_ptr<const MergedChannelList> list = weak.lock();
    return list ? buildIndex(list) : nullptr;
  });
}

// Calls `found` with the list position of each channel of `chunk` whose
// search text holds every token, in order.
template <class Found>
void matching(const SearchChunk &chunk, const QList<QByteArray> &tokens, Found &&found) {
  // Needs at least one token. The first token drives the scan of the whole buffer, and the others
  // are looked up only in the texts it hits. The NUL after each text keeps a token from matching
  // across two channels.
  const char *const begin = chunk.text.constData();
  const char *const end = begin + chunk.text.size();
  const QByteArray &first = tokens.front();
  const char *from = begin;
  std::size_t i = 0;
  // glibc's memmem over the whole buffer, several times faster than a search per text.
  while (from < end) {
    const char *hit = static_cast<const char *>(
        memmem(from, std::size_t(end - from), first.constData(), std::size_t(first.size())));
    if (!hit) break;
    // With starts 0, 3, 7 a hit at 4 moves i to 1, since 3 <= 4 < 7. The last entry is the
    // buffer's end, which lies beyond any hit, so the loop stops in range; i never goes back.
    const qsizetype at = hit - begin;
    while (chunk.starts[i + 1] <= at) ++i;
    const char *text = begin + chunk.starts[i];
    const std::size_t size = std::size_t(chunk.starts[i + 1] - chunk.starts[i] - 1);
    if (std::all_of(tokens.begin() + 1, tokens.end(), [&](const QByteArray &t) {
          return memmem(text, size, t.constData(), std::size_t(t.size())) != nullptr;
        }))
      found(chunk.first + i);
    // Goes on at the next text, so a channel is reported once however often the token occurs in
    // it.
    from = begin + chunk.starts[i + 1];
    ++i;
  }
}

}  // namespace

std::shared_ptr<const MergedChannelList> filterChannels(
    const std::shared_ptr<const MergedChannelList> &channels, const std::optional<QString> &selectedGroup,
    const QString &query, const GroupKeyFunction &keys) {
  if (!channels) return std::make_shared<const MergedChannelList>();
  const QString folded = normalizeForSearch(query);
  // The usual view before typing: the list is returned as it is, and its index is started for the
  // search that may follow.
  if (!selectedGroup && folded.isEmpty()) {
    prepareSearchIndex(channels);
    return channels;
  }
  const QStringList tokens = folded.split(u' ', Qt::SkipEmptyParts);
  // The merge's search texts are in UTF-8.
  QList<QByteArray> utf8Tokens;
  utf8Tokens.reserve(tokens.size());
  for (const QString &t : tokens) utf8Tokens.append(t.toUtf8());
  if (tokens.isEmpty() && !selectedGroup) return channels;
  MergedChannelList out;
  // A group without a search needs no index, so the channels are tested one by one on this thread.
  if (tokens.isEmpty()) {
    for (const MergedChannelPtr &channel : *channels) {
      if (keys.contains(channel, *selectedGroup)) out.push_back(channel);
    }
    return shareChannelList(std::move(out));
  }
  // Each chunk's matches are gathered on a worker, then joined in list
  // order. Category keys are read there; the other modes' keys go through
  // the key function's cache, which only this thread touches.
  const bool groupOnWorkers = selectedGroup && keys.mode() == GroupMode::category;
  const std::shared_ptr<const SearchIndex> index = searchIndex(channels);
  std::vector<MergedChannelList> parts(index->chunks.size());
  // Holds the chunk numbers to map over, so that each call knows its k and writes to parts[k]
  // alone, without a lock.
  std::vector<std::size_t> order(parts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  QtConcurrent::blockingMap(order, [&](std::size_t k) {
    matching(index->chunks[k], utf8Tokens, [&](std::size_t i) {
      const MergedChannelPtr &channel = (*channels)[i];
      if (!groupOnWorkers || categoryKeysContain(*channel, *selectedGroup)) parts[k].push_back(channel);
    });
  });
  std::size_t total = 0;
  for (const MergedChannelList &part : parts) total += part.size();
  out.reserve(total);
  for (MergedChannelList &part : parts)
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  // Done after the search, so that country and language keys are worked out for the matches alone.
  if (selectedGroup && !groupOnWorkers)
    std::erase_if(out,
                  [&](const MergedChannelPtr &channel) { return !keys.contains(channel, *selectedGroup); });
  return shareChannelList(std::move(out));
}

SourceLanguages sourceLanguagesOf(const std::vector<Source> &sources) {
  static const QString prefix = QStringLiteral("iptvorg-lang-");
  SourceLanguages map;
  for (const Source &source : sources) {
    // A catalog id that is just the prefix gives an empty code, which languagesOf ignores.
    if (source.catalogId && source.catalogId->startsWith(prefix)) {
      map.insert(source.id, source.catalogId->mid(prefix.size()));
    }
  }
  return map;
}

const NotifierProvider<GroupModeController> groupModeProvider("groupMode");
const NotifierProvider<SelectedGroup> selectedGroupProvider("selectedGroup");
const NotifierProvider<SearchQuery> searchQueryProvider("searchQuery");

const FutureProvider<std::shared_ptr<const ChannelMeta>> channelMetaProvider(
    "channelMeta",
    [](Ref &) -> QCoro::Task<std::shared_ptr<const ChannelMeta>> { co_return co_await ChannelMeta::load(); });

// Keys mean different things in each mode: a country code left selected would be looked up among
// languages. The selection is therefore cleared, even when the mode stays the same.
void GroupModeController::set(GroupMode mode) {
  setState(mode);
  ref().scope().notifier(selectedGroupProvider).set(std::nullopt);
}

}  // namespace solvane
