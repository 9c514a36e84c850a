#include "data/channels/channel_merge.h"

#include "core/discard.h"
#include "core/name_keys.h"
#include "core/white_space.h"

#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

namespace solvane {

namespace {

constexpr std::int64_t kUnknownResponseMs = std::int64_t(1) << 30;

QString keyOfTexts(std::optional<QStringView> id, QStringView name) {
  QString key;
  if (id && !id->trimmed().isEmpty()) key = normalizeTvgId(id->toString());
  if (key.isEmpty()) {
    const QString n = normalizeChannelName(name.toString());
    if (!n.isEmpty()) key = u"n:"_qs + n;
  }
  return key;
}

QString cleanName(QStringView name) {
  static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]"));
  static const QRegularExpression resolution(
      QStringLiteral("\\([" SOLVANE_RULE_SPACE "]*[0-9]{3,4}[pi][" SOLVANE_RULE_SPACE "]*\\)"));
  QString s = name.toString();
  if (s.contains(u'[')) s.replace(brackets, QStringLiteral(" "));
  if (s.contains(u'(')) s.replace(resolution, QStringLiteral(" "));
  s.replace(QChar(0x24BC), u' ').replace(QChar(0x24CE), u' ');
  s = simplifiedRuleSpace(s);
  if (s.isEmpty()) s = trimmedRuleSpace(name);
  return s;
}

bool isFoldedSeparator(char16_t c) {
  switch (c) {
    case u'-':
    case u'_':
    case u'.':
    case u',':
    case u'\'':
    case u'"':
    case u'!':
    case u'?':
    case u':':
    case u';':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'|':
    case u'/': return true;
    default: return false;
  }
}

std::int64_t heightOf(const StreamLink &l) { return l.health && l.health->height ? *l.health->height : 0; }

std::int64_t responseOf(const StreamLink &l) {
  return l.health && l.health->responseMs ? *l.health->responseMs : kUnknownResponseMs;
}

// Category names of the rows in row order: split at ";", trimmed, each
// distinct text once. A row's own text is shared when it is the whole list.
OptText joinGroups(const std::vector<ChannelRef> &rows, std::span<const std::uint32_t> indices) {
  QVarLengthArray<QStringView, 8> parts;
  const OptText *single = nullptr;
  for (std::uint32_t i : indices) {
    const Channel *row = rows[i].get();
    if (!row->groupTitle) continue;
    for (QStringView part : QStringView(*row->groupTitle).tokenize(u';')) {
      part = part.trimmed();
      if (part.isEmpty() || std::find(parts.begin(), parts.end(), part) != parts.end()) continue;
      parts.append(part);
      if (part.size() == row->groupTitle->size()) single = &row->groupTitle;
    }
  }
  if (parts.isEmpty()) return std::nullopt;
  if (parts.size() == 1) return single ? *single : OptText(parts.front().toString());
  QString joined;
  for (QStringView part : parts) {
    if (!joined.isEmpty()) joined += u';';
    joined += part;
  }
  return joined;
}

}  // namespace

std::optional<HealthStatus> StreamLink::status() const {
  return health ? HealthStatus::fromCode(health->status) : std::nullopt;
}

std::shared_ptr<const MergedChannelList> shareChannelList(MergedChannelList list) {
  return {new MergedChannelList(std::move(list)), [](const MergedChannelList *p) {
            // Made non-const above, so taking its contents is sound.
            discardInBackground(std::move(*const_cast<MergedChannelList *>(p)));
            delete p;
          }};
}

std::vector<ChannelRef> channelRefs(const std::shared_ptr<const std::vector<Channel>> &rows) {
  std::vector<ChannelRef> refs;
  if (!rows) return refs;
  refs.reserve(rows->size());
  for (const Channel &row : *rows) refs.emplace_back(rows, &row);
  return refs;
}

std::optional<std::int64_t> MergedChannel::bestHeight() const {
  std::optional<std::int64_t> best;
  for (const StreamLink &l : links) {
    const auto s = l.status();
    if ((s && s->isBroken()) || !l.health || !l.health->height) continue;
    if (!best || *l.health->height > *best) best = *l.health->height;
  }
  return best;
}

bool MergedChannel::allBroken() const {
  return std::all_of(links.begin(), links.end(), [](const StreamLink &l) {
    const auto s = l.status();
    return s && s->isBroken();
  });
}

int statusRank(std::optional<HealthStatus> status) {
  if (!status) return 2;
  switch (*status) {
    case HealthStatus::ok: return 0;
    case HealthStatus::slow: return 1;
    case HealthStatus::unknown: return 3;
    case HealthStatus::geoBlocked: return 4;
    case HealthStatus::dead: break;
  }
  return 5;
}

int compareLinks(const StreamLink &a, const StreamLink &b) {
  if (const int d = statusRank(a.status()) - statusRank(b.status()); d != 0) return d;
  if (const auto ha = heightOf(a), hb = heightOf(b); ha != hb) return ha > hb ? -1 : 1;
  if (const auto ra = responseOf(a), rb = responseOf(b); ra != rb) return ra < rb ? -1 : 1;
  return 0;
}

QString mergeKey(const Channel &row) {
  const auto id = row.tvgId();
  const QString key =
      keyOfTexts(id ? std::optional<QString>(id->toString()) : std::nullopt, row.name().toString());
  return key.isEmpty() ? u"u:"_qs + row.url().toString() : key;
}

QString cleanDisplayName(const QString &name) {
  QString cleaned = cleanName(name);
  // Most names need no cleaning: share the caller's text rather than hold a copy.
  return cleaned == name ? name : cleaned;
}

QString foldForSearch(QStringView text) {
  // Lower-casing may change the length outside ASCII, so only ASCII text
  // is lowered here code unit by code unit.
  const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  const QString lowered = ascii ? QString() : text.toString().toLower();
  const QStringView source = ascii ? text : QStringView(lowered);
  QString out(source.size(), Qt::Uninitialized);
  char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
  char16_t *o = begin;
  bool pendingBlank = false;
  for (const QChar qc : source) {
    char16_t c = qc.unicode();
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    } else if ((c >= 0x0591 && c <= 0x05C7) || (c >= 0x064B && c <= 0x065F)) {
      continue;
    }
    if (qc.isSpace() || isFoldedSeparator(c)) {
      pendingBlank = true;
      continue;
    }
    if (pendingBlank && o != begin) *o++ = u' ';
    pendingBlank = false;
    *o++ = c;
  }
  out.truncate(o - begin);
  out.squeeze();
  return out;
}

QString channelSearchText(const MergedChannel &channel) {
  // A search token holds no blank, so it never spans two parts: a part equal
  // to one already in the text adds nothing and is left out.
  QVarLengthArray<QStringView, 8> parts;
  const auto add = [&parts](QStringView part) {
    if (!part.isEmpty() && std::find(parts.begin(), parts.end(), part) == parts.end()) parts.append(part);
  };
  // The rows' texts in UTF-16, for the folding rules.
  QVarLengthArray<QString, 4> names;
  names.reserve(qsizetype(channel.links.size()) + 1);
  add(channel.name);
  if (const auto tvgName = channel.tvgName()) add(names.emplace_back(tvgName->toString()));
  if (channel.groups) add(*channel.groups);
  if (channel.country()) add(*channel.country());
  for (const StreamLink &link : channel.links) add(names.emplace_back(link.channel->name().toString()));
  qsizetype size = 0;
  for (QStringView part : parts) size += part.size() + 1;
  QString text;
  text.reserve(size);
  for (QStringView part : parts) {
    if (!text.isEmpty()) text += u' ';
    text += part;
  }
  return foldForSearch(text);
}

namespace {

// Short texts (QString or QByteArray) copied side by side into one string,
// each followed by a NUL, and handed out as strings sharing it: one
// allocation for many texts. A handed-out string reads only its own
// characters, so the ones after it may still be written while it is shared.
template <class S>
class PackedTexts {
  using Char = std::remove_pointer_t<decltype(std::declval<typename S::DataPointer>().data())>;

 public:
  explicit PackedTexts(qsizetype capacity)
      : chars_(capacity, Qt::Uninitialized), next_(reinterpret_cast<Char *>(chars_.data())) {}

  // Copies `text`, which must fit in what is left, and returns where it starts.
  template <class View>
  qsizetype put(View text) {
    const qsizetype start = next_ - reinterpret_cast<const Char *>(chars_.constData());
    const auto *from = reinterpret_cast<const Char *>(text.data());
    std::copy(from, from + text.size(), next_);
    next_[text.size()] = Char(0);
    next_ += text.size() + 1;
    return start;
  }
  // A text put at `start`.
  [[nodiscard]] S at(qsizetype start, qsizetype size) const {
    if (size == 0) return S();
    S whole = chars_;
    typename S::DataPointer shared = std::move(whole.data_ptr());
    shared.ptr += start;
    shared.size = size;
    return S(std::move(shared));
  }
  template <class View>
  S add(View text) {
    return text.isEmpty() ? S() : at(put(text), text.size());
  }

 private:
  S chars_;
  Char *next_;
};

// Stream address -> its index among the distinct addresses. Open addressing
// over packed slots (upper half of the hash, index + 1): a probe reads one
// small array and compares strings only when the stored half matches, which
// keeps lookups for a large health map cheap.
class UrlIndex {
 public:
  explicit UrlIndex(std::size_t count) : seed_(std::max<std::size_t>(QHashSeed::globalSeed(), 1)) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }

  // The index of `url` in `urls`, appending it there when it is new.
  std::uint32_t insert(std::vector<std::string_view> &urls, std::string_view url) {
    const std::uint64_t h = hash(url);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        const auto index = std::uint32_t(urls.size());
        urls.push_back(url);
        slots_[i] = (h & kHigh) | (std::uint64_t(index) + 1);
        return index;
      }
      if ((slot & kHigh) == (h & kHigh) && urls[(slot & ~kHigh) - 1] == url)
        return std::uint32_t((slot & ~kHigh) - 1);
    }
  }

  // Of the address in UTF-16, as a health record's key is hashed at every
  // publication; a row's UTF-8 address is widened for it once per row list.
  std::uint64_t hash(QStringView url) const { return qHash(url, seed_); }
  std::uint64_t hash(std::string_view url) const {
    QVarLengthArray<char16_t, 256> wide(qsizetype(url.size()));
    for (std::size_t i = 0; i < url.size(); ++i) {
      const auto c = static_cast<unsigned char>(url[i]);
      if (c >= 0x80) return hash(QStringView(QString::fromUtf8(url.data(), qsizetype(url.size()))));
      wide[qsizetype(i)] = char16_t(c);
    }
    return hash(QStringView(wide.constData(), wide.size()));
  }

  static bool same(std::string_view url, QStringView key) {
    return QAnyStringView::equal(QUtf8StringView(url.data(), qsizetype(url.size())), key);
  }

  std::int64_t find(const std::vector<std::string_view> &urls, QStringView url, std::uint64_t h) const {
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return -1;
      if ((slot & kHigh) == (h & kHigh) && same(urls[(slot & ~kHigh) - 1], url))
        return std::int64_t((slot & ~kHigh) - 1);
    }
  }

  // The first address whose stored hash half matches, without comparing
  // texts: -1 when there is none, so the address is surely absent.
  std::int64_t candidate(std::uint64_t h) const {
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return -1;
      if ((slot & kHigh) == (h & kHigh)) return std::int64_t((slot & ~kHigh) - 1);
    }
  }

  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[h & mask_]); }

 private:
  static constexpr std::uint64_t kHigh = ~std::uint64_t(0xFFFFFFFF);

  // Never 0: Qt hashes with its fast hardware-assisted function only under
  // a non-zero seed.
  std::size_t seed_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

// How many probes ahead the look-ups of addresses fetch what they will need.
constexpr std::size_t kProbeAhead = 8;

// Hashes the address of each probe (`addressOf(probe)`, a QString pointer)
// and takes its first candidate in `index`, fetching ahead what the next
// probes need.
template <class Probe, class AddressOf>
void hashAndPlace(std::vector<Probe> &probes, const UrlIndex &index, AddressOf addressOf) {
  const std::size_t n = probes.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kProbeAhead < n) __builtin_prefetch(addressOf(probes[k + kProbeAhead])->constData());
    probes[k].hash = index.hash(*addressOf(probes[k]));
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kProbeAhead < n) index.prefetch(probes[k + kProbeAhead].hash);
    probes[k].address = index.candidate(probes[k].hash);
  }
}

// The part of a merge that depends on the rows only: which rows form which
// channel, the channels' keys and the display name of every row. Health publications re-merge the same rows
// every few seconds, so the plan of the last row list is kept and only the links are ranked again. The plan
// holds the rows it was made from, so their addresses cannot be reused by other rows while it compares
// against them.
struct MergePlan {
  struct Group {
    std::uint32_t keyAt = 0;  // its key: keys.at(keyAt, keySize)
    std::uint32_t keySize = 0;
    std::uint32_t first = 0;  // its rows: members[first, first + count)
    std::uint32_t count = 0;
  };
  std::vector<const Channel *> rows;
  // What keeps `rows` alive: each run of rows of one owner (a row list) holds it once.
  std::vector<std::shared_ptr<const void>> owners;
  std::vector<std::string_view> urls;    // the distinct addresses (of `rows`), side by side for the index
  std::vector<std::uint32_t> addressOf;  // per row: its address in `urls`
  // Per row of a listed channel: its display name, the row's own name
  // (kOwnName) or the index of one in `cleaned` (the names cleaning changed).
  static constexpr std::uint32_t kOwnName = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> cleanNameOf;
  std::vector<QString> cleaned;
  std::vector<Group> groups;     // the listed channels
  PackedTexts<QString> keys{0};  // of the listed channels
  // Indices into `rows`, group after group, each group's in row order: one
  // array read in order at every merge.
  std::vector<std::uint32_t> members;
  // The listed channels that link each address: linkedBy[linkedFrom[a], linkedFrom[a + 1]).
  std::vector<std::uint32_t> linkedFrom;
  std::vector<std::uint32_t> linkedBy;
  UrlIndex index{0};

  std::span<const std::uint32_t> rowsOf(const Group &g) const { return {members.data() + g.first, g.count}; }

  bool madeFrom(const std::vector<ChannelRef> &other) const {
    if (other.size() != rows.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (other[i].get() != rows[i]) return false;
    }
    return true;
  }
};

std::shared_ptr<const MergePlan> makePlan(const std::vector<ChannelRef> &rows) {
  auto plan = std::make_shared<MergePlan>();
  plan->rows.reserve(rows.size());
  for (const ChannelRef &row : rows) {
    plan->rows.push_back(row.get());
    const auto &owners = plan->owners;
    if (owners.empty() || owners.back().owner_before(row) || row.owner_before(owners.back()))
      plan->owners.push_back(row);
  }
  plan->cleanNameOf.assign(rows.size(), MergePlan::kOwnName);
  plan->addressOf.resize(rows.size());
  plan->index = UrlIndex(rows.size());
  plan->urls.reserve(rows.size());
  // The keys in first-seen order, and every group's rows in row order in
  // one array (`order`, from firstOf[g]) rather than in a vector per group.
  // The map's views stay valid as `keys` grows: a moved string keeps its
  // characters where they are.
  QHash<QStringView, std::uint32_t> groupOf;
  groupOf.reserve(qsizetype(rows.size()));
  std::vector<QString> keys;
  std::vector<std::uint32_t> groupOfRow(rows.size());
  std::vector<std::uint32_t> firstOf;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Channel &row = *rows[i];
    plan->addressOf[i] = plan->index.insert(plan->urls, row.url().bytes());
    QString key = mergeKey(row);
    auto it = groupOf.constFind(key);
    if (it == groupOf.constEnd()) {
      keys.push_back(std::move(key));
      it = groupOf.insert(keys.back(), std::uint32_t(keys.size() - 1));
      firstOf.push_back(0);
    }
    groupOfRow[i] = *it;
    ++firstOf[*it];  // counts for now
  }
  groupOf = {};
  std::uint32_t next = 0;
  for (std::uint32_t &first : firstOf) next += std::exchange(first, next);
  firstOf.push_back(next);
  std::vector<std::uint32_t> order(rows.size());
  {
    std::vector<std::uint32_t> fill(firstOf.begin(), firstOf.end() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) order[fill[groupOfRow[i]]++] = std::uint32_t(i);
  }
  groupOfRow = {};

  // A channel links each of its addresses once, through its first row with
  // it, whatever other channels link too. A channel that would add no
  // address to the channels listed before it lists the same streams again
  // and is left out.
  constexpr auto kNoGroup = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> seenIn(plan->urls.size(), kNoGroup);
  std::vector<char> listed(plan->urls.size(), 0);
  plan->members.reserve(rows.size());
  std::vector<std::uint32_t> own;
  qsizetype keyChars = 0;
  for (const QString &key : keys) keyChars += key.size() + 1;
  plan->keys = PackedTexts<QString>(keyChars);
  plan->groups.reserve(keys.size());
  for (std::size_t gi = 0; gi < keys.size(); ++gi) {
    own.clear();
    bool addsAddress = false;
    for (std::uint32_t k = firstOf[gi]; k < firstOf[gi + 1]; ++k) {
      const std::uint32_t i = order[k];
      const std::uint32_t a = plan->addressOf[i];
      if (seenIn[a] == gi) continue;
      seenIn[a] = std::uint32_t(gi);
      own.push_back(i);
      addsAddress = addsAddress || !listed[a];
    }
    if (!addsAddress) continue;
    MergePlan::Group &g = plan->groups.emplace_back();
    g.keyAt = std::uint32_t(plan->keys.put(QStringView(keys[gi])));
    g.keySize = std::uint32_t(keys[gi].size());
    keys[gi] = QString();
    g.first = std::uint32_t(plan->members.size());
    g.count = std::uint32_t(own.size());
    plan->members.insert(plan->members.end(), own.begin(), own.end());
    for (std::uint32_t i : own) {
      listed[plan->addressOf[i]] = 1;
      const QString name = rows[i]->name().toString();
      QString clean = cleanName(name);
      if (clean != name) {
        plan->cleanNameOf[i] = std::uint32_t(plan->cleaned.size());
        plan->cleaned.push_back(std::move(clean));
      }
    }
  }
  plan->linkedFrom.assign(plan->urls.size() + 1, 0);
  for (std::uint32_t i : plan->members) ++plan->linkedFrom[plan->addressOf[i] + 1];
  for (std::size_t a = 0; a < plan->urls.size(); ++a) plan->linkedFrom[a + 1] += plan->linkedFrom[a];
  plan->linkedBy.resize(plan->members.size());
  {
    std::vector<std::uint32_t> fill(plan->linkedFrom.begin(), plan->linkedFrom.end() - 1);
    for (std::size_t gi = 0; gi < plan->groups.size(); ++gi) {
      for (std::uint32_t i : plan->rowsOf(plan->groups[gi])) plan->linkedBy[fill[plan->addressOf[i]]++] = gi;
    }
  }
  return plan;
}

// What compareLinks orders a link by, read from its record once.
struct LinkRank {
  std::int64_t height = 0;
  std::int64_t response = kUnknownResponseMs;
  int status = statusRank(std::nullopt);

  static LinkRank of(const StreamHealthData *record) {
    if (!record) return {};
    return {record->height.value_or(0), record->responseMs.value_or(kUnknownResponseMs),
            statusRank(HealthStatus::fromCode(QStringView(record->status)))};
  }
  bool before(const LinkRank &o) const {
    if (status != o.status) return status < o.status;
    if (height != o.height) return height > o.height;
    return response < o.response;
  }
};

// The last merge: its plan, its channels and the health record each address
// was ranked with. A channel whose addresses all meet the same records again
// comes out exactly as before, so the earlier object is handed out again.
struct LastMerge {
  std::shared_ptr<const MergePlan> plan;
  MergedChannelList channels;  // one per plan group
  // Per plan address: its record as the map shares it with the links.
  std::vector<HealthRecord> healthOf;
  std::vector<LinkRank> rankOf;  // per plan address, of healthOf
  // Per plan address: the health map's key that was found equal to it. A
  // publication that keeps its keys (only values changed) is joined by the
  // identity of those texts, without reading them. Empty until a merge with
  // health records.
  std::vector<QString> keyOf;
  // The map merged with, which the changes of the next one may lead from.
  std::weak_ptr<const HealthByUrl> map;
};

// Both records belong to the same address, so their addresses are not
// compared; the fields that change with every probe are compared first.
bool sameRecord(const StreamHealthData *a, const StreamHealthData *b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->checkedAt == b->checkedAt && a->failCount == b->failCount && a->responseMs == b->responseMs &&
         a->height == b->height && a->width == b->width && a->bandwidth == b->bandwidth &&
         a->status == b->status && a->previousStatus == b->previousStatus;
}

// A refresh brings every text anew. Where a channel of the same key had the
// same text, the new channel takes the old string: equal texts then compare
// by address on the screens, and one copy stays.
void shareTexts(const std::vector<MergedChannel *> &fresh, const MergedChannelList &previous) {
  if (previous.empty()) return;
  QHash<QStringView, const MergedChannel *> byKey;
  byKey.reserve(static_cast<qsizetype>(previous.size()));
  for (const MergedChannelPtr &c : previous) byKey.insert(c->key, c.get());
  const auto take = [](auto &text, const auto &old) {
    if (text == old) text = old;
  };
  for (MergedChannel *c : fresh) {
    const auto it = byKey.constFind(c->key);
    if (it == byKey.constEnd()) continue;
    const MergedChannel &old = **it;
    c->key = old.key;
    take(c->name, old.name);
    take(c->logo, old.logo);
    take(c->groups, old.groups);
    take(c->searchText, old.searchText);
  }
}

// Whether `a` is a map and the same one as `b` (expired or not).
bool sameMap(const std::weak_ptr<const HealthByUrl> &a, const std::weak_ptr<const HealthByUrl> &b) {
  const std::weak_ptr<const HealthByUrl> none;
  const auto same = [](const auto &x, const auto &y) { return !x.owner_before(y) && !y.owner_before(x); };
  return !same(a, none) && same(a, b);
}

// The channel of plan group `gi`, with the link `linkOf(row, address)` for
// each of its rows, ranked by `rankOf` of their addresses. `was` is the
// group's channel of the last merge of this plan, or null. A channel whose
// links keep the order of `was` takes its texts; the others are added to
// `unfolded`, to get their search texts.
template <class LinkOf>
std::shared_ptr<MergedChannel> buildChannel(const MergePlan &plan, std::size_t gi,
                                            const std::vector<ChannelRef> &rows, const LinkOf &linkOf,
                                            const std::vector<LinkRank> &rankOf, const MergedChannel *was,
                                            std::vector<MergedChannel *> &unfolded) {
  const MergePlan::Group &g = plan.groups[gi];
  const std::span<const std::uint32_t> groupRows = plan.rowsOf(g);
  auto merged = std::make_shared<MergedChannel>();
  merged->key = was ? was->key : plan.keys.at(g.keyAt, g.keySize);
  merged->links.reserve(groupRows.size());
  for (std::uint32_t i : groupRows) merged->links.push_back(linkOf(i, plan.addressOf[i]));
  std::uint32_t bestRow = groupRows.front();
  if (const std::size_t n = merged->links.size(); n > 1) {
    // The order of compareLinks; a stable insertion sort, as groups are small.
    struct Ranked {
      LinkRank rank;
      std::uint32_t at;
    };
    QVarLengthArray<Ranked, 8> ranked;
    for (std::size_t k = 0; k < n; ++k) {
      const Ranked r{rankOf[plan.addressOf[groupRows[k]]], std::uint32_t(k)};
      qsizetype j = ranked.size();
      ranked.append(r);
      for (; j > 0 && r.rank.before(ranked[j - 1].rank); --j) ranked[j] = ranked[j - 1];
      ranked[j] = r;
    }
    QVarLengthArray<StreamLink, 8> links;
    for (const Ranked &r : ranked) links.append(std::move(merged->links[r.at]));
    for (std::size_t k = 0; k < n; ++k) merged->links[k] = std::move(links[qsizetype(k)]);
    bestRow = groupRows[ranked.front().at];
  }
  // Category names depend on the rows only; name, logo and search text on
  // the rows in link order.
  if (was) {
    merged->groups = was->groups;
    const bool sameOrder =
        std::equal(merged->links.begin(), merged->links.end(), was->links.begin(), was->links.end(),
                   [](const StreamLink &a, const StreamLink &b) { return a.channel == b.channel; });
    if (sameOrder) {
      merged->name = was->name;
      merged->logo = was->logo;
      merged->searchText = was->searchText;
      return merged;
    }
  } else {
    merged->groups = joinGroups(rows, groupRows);
  }
  const std::uint32_t cleaned = plan.cleanNameOf[bestRow];
  merged->name = cleaned == MergePlan::kOwnName ? rows[bestRow]->name().toString() : plan.cleaned[cleaned];
  const Channel &best = *merged->links.front().channel;
  merged->logo = best.sharedText(channelcolumns::kLogo);
  for (std::uint32_t i : groupRows) {
    if (merged->logo) break;
    merged->logo = rows[i]->sharedText(channelcolumns::kLogo);  // the first row's with one
  }
  unfolded.push_back(merged.get());
  return merged;
}

// Folding is most of the cost of a merge of new rows; the channels are not
// shared yet, and each worker writes only its own run of them, whose texts
// it packs into one string.
void foldSearchTexts(const std::vector<MergedChannel *> &unfolded) {
  // A few runs even for the channels of one publication.
  const std::size_t run = std::clamp<std::size_t>(unfolded.size() / 4, 256, 4096);
  const auto fold = [&unfolded, run](std::size_t begin) {
    const std::size_t end = std::min(begin + run, unfolded.size());
    std::vector<QByteArray> texts;
    texts.reserve(end - begin);
    qsizetype bytes = 0;
    for (std::size_t i = begin; i < end; ++i) {
      texts.push_back(channelSearchText(*unfolded[i]).toUtf8());
      bytes += texts.back().size() + 1;
    }
    PackedTexts<QByteArray> packed(bytes);
    for (std::size_t i = begin; i < end; ++i)
      unfolded[i]->searchText = packed.add(QByteArrayView(texts[i - begin]));
  };
  std::vector<std::size_t> runs;
  for (std::size_t begin = 0; begin < unfolded.size(); begin += run) runs.push_back(begin);
  if (runs.size() <= 1)
    std::for_each(runs.begin(), runs.end(), fold);
  else
    QtConcurrent::blockingMap(runs, fold);
}

// The merge of the rows of `last.plan` when `changes` lead from the map of
// the last merge: the channels that link an address whose record differs
// from the one it was ranked with are made again, the others handed out.
// A channel made again keeps the links of its unchanged addresses.
MergedChannelList mergeChanged(const std::vector<ChannelRef> &rows,
                               const std::shared_ptr<const HealthByUrl> &healthByUrl,
                               const HealthChanges &changes, LastMerge &last) {
  const MergePlan &plan = *last.plan;
  // The changed addresses, in stages that fetch ahead what the next entries
  // need, as the whole walk does.
  struct Probe {
    const QString *url;
    std::uint64_t hash;
    std::int64_t address;
    const HealthRecord *record;  // the map's own, null when it has none
  };
  std::vector<Probe> probes;
  probes.reserve(std::size_t(changes.urls.size()));
  for (const QString &url : changes.urls) probes.push_back(Probe{&url, 0, -1, nullptr});
  constexpr std::size_t kAhead = kProbeAhead;
  const std::size_t n = probes.size();
  hashAndPlace(probes, plan.index, [](const Probe &p) { return p.url; });
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n && probes[k + kAhead].address >= 0) {
      const auto ahead = std::size_t(probes[k + kAhead].address);
      __builtin_prefetch(plan.urls[ahead].data());
      __builtin_prefetch(&last.healthOf[ahead]);
    }
    Probe &p = probes[k];
    if (p.address >= 0 && !UrlIndex::same(plan.urls[std::size_t(p.address)], *p.url))
      p.address = plan.index.find(plan.urls, *p.url, p.hash);  // two addresses share a hash half
  }
  // The new records in a loop of their own, so that the waits of
  // consecutive look-ups overlap.
  for (Probe &p : probes) {
    if (p.address < 0) continue;
    const auto it = healthByUrl->constFind(*p.url);
    p.record = it == healthByUrl->cend() ? nullptr : &it.record();
  }
  std::vector<char> changed(plan.urls.size(), 0);  // per address
  std::vector<std::uint32_t> touched;              // groups
  touched.reserve(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n && probes[k + kAhead].address >= 0)
      __builtin_prefetch(last.healthOf[std::size_t(probes[k + kAhead].address)].get());
    if (probes[k].address < 0) continue;
    const auto a = std::size_t(probes[k].address);
    const StreamHealthData *record = probes[k].record ? probes[k].record->get() : nullptr;
    if (sameRecord(record, last.healthOf[a].get())) continue;
    last.healthOf[a] = probes[k].record ? *probes[k].record : nullptr;
    last.rankOf[a] = LinkRank::of(record);
    changed[a] = 1;
    touched.insert(touched.end(), plan.linkedBy.begin() + plan.linkedFrom[a],
                   plan.linkedBy.begin() + plan.linkedFrom[a + 1]);
  }
  last.map = healthByUrl;
  if (touched.empty()) return last.channels;
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

  // The channels made again take their places in the cache's list, which is
  // then handed out whole.
  std::vector<MergedChannel *> unfolded;
  for (std::size_t k = 0; k < touched.size(); ++k) {
    if (k + kAhead < touched.size()) {
      // The old channel's links lie on its second cache line.
      const auto *ahead = reinterpret_cast<const char *>(last.channels[touched[k + kAhead]].get());
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    const std::uint32_t gi = touched[k];
    const MergedChannelPtr wasPtr = last.channels[gi];
    const MergedChannel &was = *wasPtr;
    const auto linkOf = [&](std::uint32_t row, std::uint32_t a) -> StreamLink {
      if (changed[a]) return StreamLink{rows[row], last.healthOf[a]};
      // Its record, as linked before.
      for (const StreamLink &link : was.links) {
        if (link.channel.get() == plan.rows[row]) return link;
      }
      throw std::logic_error("a channel lost a row of its group");
    };
    last.channels[gi] = buildChannel(plan, gi, rows, linkOf, last.rankOf, &was, unfolded);
  }
  foldSearchTexts(unfolded);
  // Each copy counts one more owner of a channel far from the last one in
  // memory: the counts, just before a channel made with make_shared, are
  // fetched ahead.
  const std::size_t count = last.channels.size();
  MergedChannelList result;
  result.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (k + 2 * kAhead < count)
      __builtin_prefetch(reinterpret_cast<const char *>(last.channels[k + 2 * kAhead].get()) - 8, 1);
    result.push_back(last.channels[k]);
  }
  return result;
}

}  // namespace

struct MergeCache::State {
  LastMerge last;
};

MergeCache::MergeCache() : state_(std::make_unique<State>()) {}
MergeCache::~MergeCache() = default;

MergedChannelList mergeChannels(const std::vector<ChannelRef> &rows,
                                const std::shared_ptr<const HealthByUrl> &healthByUrl, MergeCache &cache) {
  return mergeChannels(rows, healthByUrl, HealthChanges{}, cache);
}

MergedChannelList mergeChannels(const std::vector<ChannelRef> &rows,
                                const std::shared_ptr<const HealthByUrl> &healthByUrl,
                                const HealthChanges &changes, MergeCache &cache) {
  MergedChannelList result;
  LastMerge &last = cache.state_->last;
  if (rows.empty()) {
    last = LastMerge{};
    return result;
  }
  if (!changes.all && healthByUrl && !last.channels.empty() && sameMap(changes.since, last.map) &&
      last.plan->madeFrom(rows))
    return mergeChanged(rows, healthByUrl, changes, last);
  // The last merge's channels when the rows are new: their texts are shared
  // with the new channels of the same key.
  MergedChannelList previous;
  if (!last.plan || !last.plan->madeFrom(rows)) {
    last.plan = {};  // the old plan goes first, so the two are never held at once
    last.plan = makePlan(rows);
    previous = std::move(last.channels);
    last.channels.clear();
    last.healthOf.assign(last.plan->urls.size(), nullptr);
    last.rankOf.assign(last.plan->urls.size(), LinkRank{});
    last.keyOf = {};
  }
  const MergePlan &plan = *last.plan;
  const bool reuse = !last.channels.empty();

  // The record of every address, and whether it equals the one the address
  // was ranked with last time. Each record is looked at while it is at hand,
  // and the walk runs in stages that fetch ahead what the next entries need:
  // with every key, slot and row far apart in memory, waiting for memory is
  // most of the work.
  const std::size_t addresses = plan.urls.size();
  std::vector<const HealthRecord *> recordOf(addresses, nullptr);
  std::vector<char> sameAsLast(addresses, 0);
  if (healthByUrl && !healthByUrl->isEmpty()) {
    struct Probe {
      const QString *key;
      const HealthRecord *record;
      std::uint64_t hash;
      std::int64_t address;
    };
    if (last.keyOf.empty()) last.keyOf.resize(addresses);
    std::vector<Probe> probes;
    probes.reserve(std::size_t(healthByUrl->size()));
    for (auto it = healthByUrl->cbegin(); it != healthByUrl->cend(); ++it)
      probes.push_back(Probe{&it.key(), &it.record(), 0, -1});
    constexpr std::size_t kAhead = kProbeAhead;
    const std::size_t n = probes.size();
    hashAndPlace(probes, plan.index, [](const Probe &p) { return p.key; });
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n && probes[k + kAhead].address >= 0) {
        const auto ahead = std::size_t(probes[k + kAhead].address);
        __builtin_prefetch(&last.keyOf[ahead]);
        __builtin_prefetch(last.healthOf[ahead].get());
      }
      Probe &p = probes[k];
      if (p.address < 0) continue;
      auto a = std::size_t(p.address);
      QString &known = last.keyOf[a];
      if (known.isNull() || known.constData() != p.key->constData() || known.size() != p.key->size()) {
        if (!UrlIndex::same(plan.urls[a], *p.key)) {
          p.address = plan.index.find(plan.urls, *p.key, p.hash);  // two addresses share a hash half
          if (p.address < 0) continue;
          a = std::size_t(p.address);
        }
        last.keyOf[a] = *p.key;
      }
      recordOf[a] = p.record;
      sameAsLast[a] = reuse && sameRecord(p.record->get(), last.healthOf[a].get());
    }
  }
  // Decided for every address before any channel is built, since several
  // channels may link one address.
  std::vector<char> unchangedAt(addresses, 0);
  if (reuse) {
    for (std::size_t a = 0; a < addresses; ++a)
      unchangedAt[a] = recordOf[a] ? sameAsLast[a] : !last.healthOf[a];
  }

  result.reserve(plan.groups.size());
  std::vector<MergedChannel *> fresh;  // channels built now, for their search texts
  const auto linkOf = [&](std::uint32_t row, std::uint32_t a) {
    const StreamHealthData *record = recordOf[a] ? recordOf[a]->get() : nullptr;
    // Links keep the record they were ranked with while it equals the map's.
    if (!sameRecord(record, last.healthOf[a].get())) last.healthOf[a] = record ? *recordOf[a] : nullptr;
    last.rankOf[a] = LinkRank::of(record);
    return StreamLink{rows[row], last.healthOf[a]};
  };
  for (std::size_t gi = 0; gi < plan.groups.size(); ++gi) {
    bool unchanged = reuse;
    for (std::uint32_t i : plan.rowsOf(plan.groups[gi]))
      unchanged = unchanged && unchangedAt[plan.addressOf[i]] != 0;
    if (unchanged) {
      result.push_back(last.channels[gi]);
      continue;
    }
    result.push_back(
        buildChannel(plan, gi, rows, linkOf, last.rankOf, reuse ? last.channels[gi].get() : nullptr, fresh));
  }
  foldSearchTexts(fresh);
  shareTexts(fresh, previous);
  last.channels = result;
  last.map = healthByUrl;
  return result;
}

MergedChannelList mergeChannels(const std::vector<ChannelRef> &rows,
                                const std::shared_ptr<const HealthByUrl> &healthByUrl) {
  MergeCache cache;
  return mergeChannels(rows, healthByUrl, cache);
}

MergedChannelList mergeChannels(const std::vector<Channel> &rows, const HealthByUrl &healthByUrl) {
  return mergeChannels(channelRefs(std::make_shared<const std::vector<Channel>>(rows)),
                       std::make_shared<const HealthByUrl>(healthByUrl));
}

bool linkQualifies(const StreamLink &link, const QualityRules &rules) {
  const auto status = link.status();
  if (status != HealthStatus::ok && status != HealthStatus::slow) return false;
  // Slow means slower than the checker's fixed threshold; whether that is
  // too slow is the load-time setting's call, so a slow link needs a time.
  const auto &ms = link.health->responseMs;
  if (status == HealthStatus::slow && !ms) return false;
  if (ms && *ms > rules.maxLoadMs) return false;
  return rules.minHeight <= 0 || heightOf(link) >= rules.minHeight;
}

MergedChannelPtr keepQualityLinks(const MergedChannelPtr &channel, const QualityRules &rules) {
  StreamLinks kept;
  for (const StreamLink &l : channel->links) {
    if (linkQualifies(l, rules)) kept.push_back(l);
  }
  if (kept.empty()) return nullptr;
  if (kept.size() == channel->links.size()) return channel;
  auto copy = std::make_shared<MergedChannel>();
  copy->key = channel->key;
  copy->name = channel->name;
  copy->logo = channel->logo;
  copy->groups = channel->groups;
  copy->links = std::move(kept);
  copy->searchText = channelSearchText(*copy).toUtf8();
  return copy;
}

}  // namespace solvane
