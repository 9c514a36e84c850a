/*
 * Turns playlist rows into channels that each hold one or more stream links. Rows with an already
 * seen address are dropped, the rest are grouped by merge key in order of first appearance, and
 * each group's links get their health data and are sorted best first, so the front link supplies
 * the display name and the preferred logo. keepQualityLinks can later narrow such a channel to the
 * links that meet given rules. Keys and cleaned names come from one shared memo, and the functions
 * ending in Locked expect its mutex to be held already.
 */
#include "data/health/channel_merge.h"

#include "core/name_keys.h"

#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <utility>

namespace solvane {

namespace {

// About 12 days in milliseconds, so a link without a measured time sorts after one with any
// realistic time.
constexpr std::int64_t kUnknownResponseMs = std::int64_t(1) << 30;

// Process-wide memo maps, never cleared: each distinct name and id pays for
// the expression work once. Guarded so that a worker may merge too.
struct Memo {
    // Not recursive: code that holds it must call the Locked functions, since mergeKey or
    // cleanDisplayName would lock it again.
    std::mutex mutex;
    // (tvg id or empty, name) -> key; an empty key stands for the "u:" form,
    // which depends on the address and so is never memoised.
    QHash<std::pair<QString, QString>, QString> keys;
    QHash<QString, QString> names;
};

Memo& memo()
{
    static Memo m;
    return m;
}

QString mergeKeyLocked(Memo& m, const Channel& row)
{
    const QString& id = row.tvgId ? *row.tvgId : QString();
    auto it = m.keys.constFind(std::pair(id, row.name));
    if (it == m.keys.constEnd()) {
        QString key;
        if (!id.trimmed().isEmpty())
            key = normalizeTvgId(id);
        // Reached for a blank id and also for one that normalizes to nothing; the name then
        // decides.
        if (key.isEmpty()) {
            const QString n = normalizeChannelName(row.name);
            if (!n.isEmpty())
                key = u"n:"_qs + n;
        }
        it = m.keys.insert(std::pair(id, row.name), key);
    }
    // Rows with neither a usable id nor a usable name are keyed by address, so different addresses
    // never merge here.
    return it->isEmpty() ? u"u:"_qs + row.url : *it;
}

QString cleanDisplayNameLocked(Memo& m, const QString& name)
{
    if (auto it = m.names.constFind(name); it != m.names.constEnd())
        return *it;
    static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression resolution(QStringLiteral("\\(\\s*[0-9]{3,4}[pi]\\s*\\)"));
    QString s = name;
    // The plain character tests spare names without brackets the expression work. "News [x]
    // (720p)" ends as "News" once simplified() has collapsed the spaces left behind.
    if (s.contains(u'['))
        s.replace(brackets, QStringLiteral(" "));
    if (s.contains(u'('))
        s.replace(resolution, QStringLiteral(" "));
    s.replace(QChar(0x24BC), u' ').replace(QChar(0x24CE), u' ');
    s = s.simplified();
    // A name made only of tags, such as "[x]", would end up empty, so the trimmed original is
    // kept.
    if (s.isEmpty())
        s = name.trimmed();
    m.names.insert(name, s);
    return s;
}

std::int64_t heightOf(const StreamLink& l)
{
    return l.health && l.health->height ? *l.health->height : 0;
}

std::int64_t responseOf(const StreamLink& l)
{
    return l.health && l.health->responseMs ? *l.health->responseMs : kUnknownResponseMs;
}

// Category names of the rows in row order: split at ";", trimmed, each
// distinct text once.
std::optional<QString> joinGroups(const std::vector<const Channel*>& rows)
{
    // The views point into the rows' own strings, so the rows must outlive this list.
    // "News;Sports" followed by "Sports; Kids" gives "News;Sports;Kids"; the comparison is
    // case-sensitive.
    QList<QStringView> parts;
    for (const Channel* row : rows) {
        if (!row->groupTitle)
            continue;
        for (QStringView part : QStringView(*row->groupTitle).tokenize(u';')) {
            part = part.trimmed();
            if (!part.isEmpty() && !parts.contains(part))
                parts.append(part);
        }
    }
    if (parts.isEmpty())
        return std::nullopt;
    if (parts.size() == 1)
        return parts.front().toString();
    QString joined;
    for (QStringView part : std::as_const(parts)) {
        if (!joined.isEmpty())
            joined += u';';
        joined += part;
    }
    return joined;
}

}  // namespace

std::optional<HealthStatus> StreamLink::status() const
{
    return health ? HealthStatus::fromCode(health->status) : std::nullopt;
}

// Broken links don't count, but a link with a height and no status does. Absent if no link
// qualifies.
std::optional<std::int64_t> MergedChannel::bestHeight() const
{
    std::optional<std::int64_t> best;
    for (const StreamLink& l : links) {
        const auto s = l.status();
        if ((s && s->isBroken()) || !l.health || !l.health->height)
            continue;
        if (!best || *l.health->height > *best)
            best = *l.health->height;
    }
    return best;
}

// One link without a status makes this false; an empty link list makes it true.
bool MergedChannel::allBroken() const
{
    return std::all_of(links.begin(), links.end(), [](const StreamLink& l) {
        const auto s = l.status();
        return s && s->isBroken();
    });
}

// Lower is better. A link with no status ranks between slow and unknown.
int statusRank(std::optional<HealthStatus> status)
{
    if (!status)
        return 2;
    switch (*status) {
    case HealthStatus::ok: return 0;
    case HealthStatus::slow: return 1;
    case HealthStatus::unknown: return 3;
    case HealthStatus::geoBlocked: return 4;
    case HealthStatus::dead: break;
    }
    return 5;
}

// Negative when a is the better link. Status outweighs height: ok at 720 beats slow at 1080, as 0
// - 1 is negative. Height, then response time, only break ties, and a missing height counts as 0.
int compareLinks(const StreamLink& a, const StreamLink& b)
{
    if (const int d = statusRank(a.status()) - statusRank(b.status()); d != 0)
        return d;
    if (const auto ha = heightOf(a), hb = heightOf(b); ha != hb)
        return ha > hb ? -1 : 1;
    if (const auto ra = responseOf(a), rb = responseOf(b); ra != rb)
        return ra < rb ? -1 : 1;
    return 0;
}

QString mergeKey(const Channel& row)
{
    Memo& m = memo();
    std::lock_guard lock(m.mutex);
    return mergeKeyLocked(m, row);
}

QString cleanDisplayName(const QString& name)
{
    Memo& m = memo();
    std::lock_guard lock(m.mutex);
    return cleanDisplayNameLocked(m, name);
}

MergedChannelList mergeChannels(const std::vector<Channel>& rows, const HealthByUrl& healthByUrl)
{
    MergedChannelList result;
    if (rows.empty())
        return result;

    struct Group {
        QString key;
        std::vector<const Channel*> rows;
    };
    std::vector<Group> groups;
    Memo& m = memo();
    // Held until the function returns, because the second loop still uses the memo for display
    // names.
    std::lock_guard lock(m.mutex);
    {
        QSet<QString> seenUrls;
        seenUrls.reserve(qsizetype(rows.size()));
        QHash<QString, std::size_t> groupOf;
        groupOf.reserve(qsizetype(rows.size()));
        for (const Channel& row : rows) {
            // An unchanged size after the insert reveals a repeated address with a single hash
            // operation; the first row wins.
            const qsizetype before = seenUrls.size();
            seenUrls.insert(row.url);
            if (seenUrls.size() == before)
                continue;
            QString key = mergeKeyLocked(m, row);
            auto it = groupOf.constFind(key);
            if (it == groupOf.constEnd()) {
                // The map stores the index the new group is about to get, and copies the key
                // before the next line moves it. Indexes stay valid while the vector grows.
                it = groupOf.insert(key, groups.size());
                groups.push_back(Group{std::move(key), {}});
            }
            groups[*it].rows.push_back(&row);
        }
    }

    result.reserve(groups.size());
    const auto lookup = [&healthByUrl](const QString& url) -> std::optional<StreamHealthData> {
        if (healthByUrl.isEmpty())
            return std::nullopt;
        const auto it = healthByUrl.constFind(url);
        if (it == healthByUrl.constEnd())
            return std::nullopt;
        return *it;
    };
    for (Group& g : groups) {
        auto merged = std::make_shared<MergedChannel>();
        merged->key = std::move(g.key);
        merged->links.reserve(g.rows.size());
        for (const Channel* row : g.rows)
            merged->links.push_back(StreamLink{*row, lookup(row->url)});
        if (merged->links.size() > 1) {
            // Stable, so equally ranked links keep their playlist order.
            std::stable_sort(merged->links.begin(), merged->links.end(),
                             [](const StreamLink& a, const StreamLink& b) {
                                 return compareLinks(a, b) < 0;
                             });
        }
        // Uses the rows in playlist order, so category order doesn't depend on link health.
        merged->groups = joinGroups(g.rows);
        const Channel& best = merged->links.front().channel;
        merged->name = cleanDisplayNameLocked(m, best.name);
        if (best.logo) {
            merged->logo = best.logo;
        } else {
            // The best link has no logo, so the first one in playlist order is used.
            for (const Channel* row : g.rows) {
                if (row->logo) {
                    merged->logo = row->logo;
                    break;
                }
            }
        }
        result.push_back(std::move(merged));
    }
    return result;
}

bool linkQualifies(const StreamLink& link, const QualityRules& rules)
{
    if (link.status() != HealthStatus::ok)
        return false;
    // Health is present here, since only a link with health can have status ok. A missing response
    // time passes, whereas a missing height fails any positive minimum.
    if (link.health->responseMs && *link.health->responseMs > rules.maxLoadMs)
        return false;
    return rules.minHeight <= 0 || heightOf(link) >= rules.minHeight;
}

// Returns null if no link qualifies and the same shared object if all do. Otherwise a new channel
// is built and the original stays unchanged; links keep their order, and the name and logo stay
// even if the link they came from is dropped.
MergedChannelPtr keepQualityLinks(const MergedChannelPtr& channel, const QualityRules& rules)
{
    std::vector<StreamLink> kept;
    for (const StreamLink& l : channel->links) {
        if (linkQualifies(l, rules))
            kept.push_back(l);
    }
    if (kept.empty())
        return nullptr;
    if (kept.size() == channel->links.size())
        return channel;
    auto copy = std::make_shared<MergedChannel>();
    copy->key = channel->key;
    copy->name = channel->name;
    copy->logo = channel->logo;
    copy->groups = channel->groups;
    copy->links = std::move(kept);
    return copy;
}

}  // namespace solvane
