/*
 * Turns a list of channels in need of links into freshly stored replacement rows. A run waits for
 * the run before it, reads the link health and every stored row, and carries over the replacement
 * rows not marked broken. It then downloads the playlists one after another, matches their entries
 * to the channels by id or by name, and adds what it picks to the carried rows. One write at the
 * end puts the combined set into the database, so a playlist that fails costs only its own finds.
 */
#include "data/health/replacement_finder.h"

#include "core/app_log.h"
#include "core/http/http_client.h"
#include "core/moved_result.h"
#include "core/name_keys.h"
#include "core/stream_links.h"
#include "data/db/app_database.h"
#include "data/sources/source_catalog.h"
#include "data/sources/source_repository.h"

#include <QDateTime>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace solvane {

namespace {

// Counted afresh in each pickReplacements call, and a run makes one call per playlist: with two
// playlists a channel can gain up to eight addresses in one run.
constexpr int kPicksPerPlaylist = 4;

// A code that fromCode does not recognise counts as not broken, so its row is kept.
bool brokenCode(const QString &code) {
  const auto status = HealthStatus::fromCode(code);
  return status && status->isBroken();
}

QString trimmed(const std::optional<QString> &text) { return text ? text->trimmed() : QString(); }

// Turns a kept row back into an entry, because a run writes the replacement source anew; a field
// not copied here is missing from what gets written back.
M3uEntry entryOf(const Channel &row) {
  M3uEntry e;
  e.setTexts(row.texts());  // name, address, tvg id and name, logo
  e.groupTitle = row.groupTitle;
  e.language = row.language;
  e.country = row.country;
  e.userAgent = row.userAgent;
  e.referrer = row.referrer;
  return e;
}

}  // namespace

std::vector<QUrl> defaultPublicPlaylists() {
  // Tests point the search at a local address instead.
  if (const QString env = qEnvironmentVariable("SOLVANE_PUBLIC_PLAYLISTS"); !env.isEmpty()) {
    std::vector<QUrl> urls;
    // Addresses are separated by spaces, and doubled spaces add no empty address. A value of
    // spaces alone gives an empty list, so nothing is searched.
    for (const QString &url : env.split(QLatin1Char(' '), Qt::SkipEmptyParts)) urls.emplace_back(url);
    return urls;
  }
  return {QUrl(QString::fromUtf16(kPlaylistIndexBase) + QStringLiteral("/index.m3u")),
          QUrl(QString::fromUtf16(kFreeTvRawBase) + QStringLiteral("/Free-TV/IPTV/master/playlist.m3u8"))};
}

// The suffix of the id wins over the country field: "news.fr@HD" gives "FR" whatever `country`
// says. "news.info" has no two-letter suffix, so the field decides, and there "de" gives "DE" but
// "Germany" gives none.
std::optional<QString> countryOf(const std::optional<QString> &tvgId, const std::optional<QString> &country) {
  static const QRegularExpression pattern(QStringLiteral("\\.([a-z]{2})(@|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (tvgId) {
    const auto match = pattern.match(*tvgId);
    if (match.hasMatch()) return match.captured(1).toUpper();
  }
  const QString c = trimmed(country);
  if (c.size() == 2) return c.toUpper();
  return std::nullopt;
}

// Guards a match made by name alone, since different channels can share a name. Two ids settle it
// by themselves; otherwise two known countries must agree. With a country missing, the match holds
// only if neither side has an id.
bool sameChannelByName(const M3uEntry &entry, const MergedChannel &channel) {
  const QString a = trimmed(ownedText(entry.tvgId()));
  const QString b = trimmed(ownedText(channel.tvgId()));
  if (!a.isEmpty() && !b.isEmpty()) return normalizeTvgId(a) == normalizeTvgId(b);
  const auto ca = countryOf(a, entry.country);
  const auto cb = countryOf(b, channel.country());
  if (ca && cb) return *ca == *cb;
  return a.isEmpty() && b.isEmpty();
}

std::vector<std::pair<M3uEntry, QString>> pickReplacements(const MergedChannelList &channels,
                                                           const std::vector<M3uEntry> &entries,
                                                           const QSet<QString> &known) {
  // Both maps point into `channels`, which must stay unchanged during the call.
  QHash<QString, const MergedChannel *> byKey;
  QHash<QString, const MergedChannel *> byName;
  byKey.reserve(static_cast<qsizetype>(channels.size()));
  for (const auto &channel : channels) {
    byKey.insert(channel->key, channel.get());
    for (const auto &link : channel->links) {
      const QString name = normalizeChannelName(link.channel->name().toString());
      // The names of all links lead to the channel, so any of its spellings can match. When two
      // channels share a name, the earlier one keeps it.
      if (!name.isEmpty() && !byName.contains(name)) byName.insert(name, channel.get());
    }
  }
  std::vector<std::pair<M3uEntry, QString>> picks;
  if (byKey.isEmpty()) return picks;
  QHash<QString, int> counts;
  QSet<QString> seen = known;
  for (const M3uEntry &entry : entries) {
    if (seen.contains(entry.url().toString())) continue;
    const MergedChannel *target = nullptr;
    const QString id = trimmed(ownedText(entry.tvgId()));
    if (!id.isEmpty()) {
      const qsizetype at = id.indexOf(QLatin1Char('@'));
      // The part from "@" on is dropped and the rest lower-cased before the look-up: "News.fr@HD"
      // finds the channel with the key "news.fr".
      target = byKey.value((at < 0 ? id : id.left(at)).trimmed().toLower(), nullptr);
    }
    if (!target) {
      const MergedChannel *named = byName.value(normalizeChannelName(entry.name().toString()), nullptr);
      if (named && sameChannelByName(entry, *named)) target = named;
    }
    if (!target) continue;
    int &count = counts[target->key];
    // An entry over the limit is not added to `seen`, so a later entry with the same address can
    // still serve another channel.
    if (count >= kPicksPerPlaylist) continue;
    ++count;
    seen.insert(entry.url().toString());

    // The channel must have at least one link. Id, names and group come from its own row so that
    // merging can fold the pick into it, while user agent and referrer come from the entry, as
    // they go with the new address.
    const Channel &tpl = *target->links.front().channel;
    M3uEntry pick;
    pick.setName(tpl.name());
    pick.setUrl(entry.url());
    pick.setTvgId(tpl.tvgId());
    pick.setTvgName(tpl.tvgName());
    pick.groupTitle = tpl.groupTitle;
    pick.setLogo(tpl.logo() ? tpl.logo() : entry.logo());
    pick.language = tpl.language ? tpl.language : entry.language;
    pick.country = tpl.country ? tpl.country : entry.country;
    pick.userAgent = entry.userAgent;
    pick.referrer = entry.referrer;
    picks.emplace_back(std::move(pick), target->key);
  }
  return picks;
}

// One unchecked link is enough to leave a channel out, as that link may still turn out to work.
MergedChannelList channelsNeedingLinks(const MergedChannelList &channels,
                                       const std::optional<QualityRules> &rules) {
  MergedChannelList out;
  for (const auto &channel : channels) {
    bool allChecked = true;
    bool anyQualifies = false;
    for (const auto &link : channel->links) {
      const auto status = link.status();
      if (!status) {
        allChecked = false;
        break;
      }
      if (rules ? linkQualifies(link, *rules) : !status->isBroken()) anyQualifies = true;
    }
    if (allChecked && !anyQualifies) out.push_back(channel);
  }
  return out;
}

// The database is held by reference and running tasks use the members, so both the database and
// the finder must outlive every run.
ReplacementFinder::ReplacementFinder(AppDatabase &database, std::shared_ptr<HttpClient> client,
                                     ReplacementFinderOptions options)
    : db_(database), client_(std::move(client)), options_(std::move(options)) {}

// Finds the source by its catalogue id, not its name. Look-up and insert are separate steps; run()
// calls this within its turn, so two first runs do not both add a source.
QCoro::Task<std::int64_t> ReplacementFinder::sourceId() {
  auto reading = db_.allSources();
  const std::vector<Source> sources = co_await reading;
  for (const Source &source : sources)
    if (source.catalogId && *source.catalogId == kReplacementsCatalogId) co_return source.id;
  auto adding = db_.addSource(SourcesCompanion::insert(kReplacementsSourceName, {}, {}, {},
                                                       OptTime(QDateTime::currentDateTime()),
                                                       OptText(kReplacementsCatalogId)));
  const std::int64_t id = co_await adding;
  co_return id;
}

// Gives none for every failure, which lets run() go on to the next playlist.
QCoro::Task<std::optional<std::vector<M3uEntry>>> ReplacementFinder::download(QUrl url) {
  try {
    HttpRequest request;
    request.url = url;
    request.receiveTimeout = options_.receiveTimeout;
    request.maxBodyBytes = options_.maxPlaylistBytes;
    auto sending = client_->send(std::move(request));
    HttpResponse response = co_await sending;
    if (response.status != 200 || response.body.isEmpty()) co_return std::nullopt;
    auto parsing = parseM3uBytesInIsolate(std::move(response.body));
    M3uPlaylist playlist = co_await movedResult(std::move(parsing));
    // Done before matching, so that a dropped entry cannot use up one of a channel's picks.
    if (const qsizetype dropped = dropEntriesWithoutStreamLink(playlist); dropped > 0)
      AppLog::write(QStringLiteral("replacement playlist %1: %2 entries dropped, their link is not %3")
                        .arg(redactUrl(url.toString()), QString::number(dropped),
                             QLatin1String(kAllowedStreamSchemesText)));
    co_return std::move(playlist.entries);
  } catch (const HttpException &e) {
    if (e.kind() == HttpErrorKind::bodyTooLarge)
      AppLog::write(QStringLiteral("replacement playlist larger than %1 MiB skipped: %2")
                        .arg(options_.maxPlaylistBytes / (1024 * 1024))
                        .arg(redactUrl(url.toString())));
  } catch (...) {
    logSwallowed("replacement playlist");  // it only gives nothing
  }
  co_return std::nullopt;
}

QCoro::Task<ReplacementResult> ReplacementFinder::run(MergedChannelList channels) {
  // Each run rewrites the whole replacement source from what it read at its
  // start; overlapping runs (the daily one and the player's) would lose the
  // finds of the one that ends first, so they wait for each other.
  static QFuture<void> lastRun = QtFuture::makeReadyFuture();
  auto turn = std::make_shared<QPromise<void>>();
  turn->start();
  // Each run leaves its own future for the next and takes the one before: of A, B and C, B waits
  // for A and C for B. Nothing locks `lastRun`, so runs must start on the same thread.
  QFuture<void> previous = std::exchange(lastRun, turn->future());
  struct EndTurn {
    std::shared_ptr<QPromise<void>> turn;
    // Runs on every way out, a database exception included, so the next run in line can go ahead.
    ~EndTurn() { turn->finish(); }
  } endTurn{turn};
  co_await previous;

  // All reading has to come after the wait; read earlier, the rows would lack what the previous
  // run stored.
  auto identifying = sourceId();
  const std::int64_t id = co_await identifying;
  auto readingHealth = db_.healthByUrl();
  const QHash<QString, StreamHealthData> health = co_await readingHealth;
  auto readingRows = db_.allChannels();
  const std::vector<Channel> rows = co_await movedResult(std::move(readingRows));

  std::vector<M3uEntry> stored;
  QSet<QString> known;
  known.reserve(static_cast<qsizetype>(rows.size()));
  for (const Channel &row : rows) {
    const QString url = row.url().toString();
    // Addresses of all sources go in, broken ones too, so this run neither duplicates a link the
    // user has nor picks a broken one again.
    known.insert(url);
    if (row.sourceId != id) continue;
    const auto it = health.constFind(url);
    // A row with no health record has not been checked yet and stays.
    if (it != health.constEnd() && brokenCode(it->status)) continue;
    stored.push_back(entryOf(row));
  }

  ReplacementResult result;
  result.searched = static_cast<int>(channels.size());
  if (channels.empty()) {
    // Even with nothing to search for, the write is needed to drop the rows just found broken.
    auto writing = db_.replaceChannels(id, std::move(stored));
    co_await writing;
    co_return result;
  }

  for (const QUrl &url : options_.playlists) {
    auto fetching = download(url);
    std::optional<std::vector<M3uEntry>> entries = co_await fetching;
    if (!entries) continue;
    for (auto &[entry, key] : pickReplacements(channels, *entries, known)) {
      // Keeps the next playlist from offering the same address again. The address must be read
      // before the entry is moved below.
      known.insert(entry.url().toString());
      result.found.emplace_back(entry.url().toString(), key);
      stored.push_back(std::move(entry));
    }
  }

  SourcesCompanion stamp;
  stamp.lastRefreshed = OptTime(QDateTime::currentDateTime());
  // Taken before `stored` is moved into the write; it counts carried rows and new finds together.
  stamp.channelCount = static_cast<std::int64_t>(stored.size());
  auto writing = db_.replaceChannels(id, std::move(stored), std::move(stamp));
  co_await writing;
  co_return result;
}

}  // namespace solvane
