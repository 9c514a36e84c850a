/*
 * Derives what the guide screens show from the database, as a chain of providers. Stored guide
 * channels become an index, and the index, the user's overrides, the aliases and the merged
 * channels together become the channel-to-guide map. Separately, the programmes of the next hours
 * are read again on each change of the guide version and each minute tick. Inputs that have not
 * loaded yet count as empty, and the results are computed again when they arrive.
 */
#include "domain/guide/guide_data.h"

#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/minute_ticker.h"
#include "domain/roots/roots.h"

#include <QFutureWatcher>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace solvane {

namespace {

// Takes the ticker's last time, so the read uses the same minute as the screens. Before the first
// tick there is none, and the system clock stands in.
QDateTime tickerNow(ProviderScope &scope) {
  const AsyncValue<QDateTime> tick = scope.read(minuteTickerProvider);
  return tick.hasValue() ? *tick : QDateTime::currentDateTime();
}

}  // namespace

const StreamProvider<std::vector<EpgChannel>> epgChannelsProvider(
    "epgChannelsProvider", [](Ref &ref, StreamSink<std::vector<EpgChannel>> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchEpgChannels());
    });

const Provider<EpgIndex> epgIndexProvider("epgIndexProvider", [](Ref &ref) {
  const AsyncValue<std::vector<EpgChannel>> channels = ref.watch(epgChannelsProvider);
  return channels.hasValue() ? EpgIndex::build(*channels) : EpgIndex{};
});

const StreamProvider<EpgOverrides> epgOverridesProvider(
    "epgOverridesProvider", [](Ref &ref, StreamSink<EpgOverrides> sink) {
      std::shared_ptr<Watch<std::vector<EpgMatch>>> watch = ref.watch(databaseProvider)->watchEpgMatches();
      // The handlers capture the sink but not the watch, which would otherwise keep itself alive.
      watch->onError([sink](const DatabaseException &e) { sink.error(std::make_exception_ptr(e)); });
      watch->onData([sink](const std::shared_ptr<const std::vector<EpgMatch>> &rows) {
        EpgOverrides map;
        // If two rows carry the same channel key, the later one replaces the earlier.
        for (const EpgMatch &m : *rows) map.insert(m.channelKey, m.epgChannelId);
        sink.data(std::move(map));
      });
      // This callback holds the last reference to the watch. Without it the watch would end with
      // this function, and resetting it stops the updates on disposal.
      ref.onDispose([watch]() mutable { watch.reset(); });
    });

const FutureProvider<ChannelAliases> channelAliasesProvider(
    "channelAliasesProvider", [](Ref &ref) -> QCoro::Task<ChannelAliases> {
      // Without guide channels there is nothing to match, so the logo catalogue is not loaded. The
      // index is watched, so the first stored guide runs this again.
      const bool none = ref.watch(epgIndexProvider)->empty();
      if (none) co_return ChannelAliases{};
      const std::shared_ptr<LogoCatalog> catalog = ref.read(logoCatalogProvider);
      if (!catalog) co_return ChannelAliases{};
      const std::shared_ptr<const LogoIndex> index = co_await catalog->get();
      co_return index ? index->alias : ChannelAliases{};
    });

const Provider<EpgMatchMap> epgMatchProvider("epgMatchProvider", [](Ref &ref) {
  const std::shared_ptr<const EpgIndex> index = ref.watch(epgIndexProvider);
  // Shared empty fallbacks for inputs that are loading or failed: a missing alias list, for
  // instance, still lets channels match by the other rules.
  static const EpgOverrides noOverrides;
  static const ChannelAliases noAliases;
  static const MergedChannelList noChannels;
  const AsyncValue<EpgOverrides> overrides = ref.watch(epgOverridesProvider);
  const AsyncValue<ChannelAliases> aliases = ref.watch(channelAliasesProvider);
  const AsyncValue<MergedChannelList> channels = ref.watch(mergedChannelsProvider);
  EpgMatchMap map;
  for (const MergedChannelPtr &c : channels.valueOr(noChannels)) {
    const auto id = matchEpgChannel(*c, *index, aliases.valueOr(noAliases), overrides.valueOr(noOverrides));
    // An empty id counts as no match, so the channel stays out of the map.
    if (id && !id->isEmpty()) map.insert(c->key, *id);
  }
  return map;
});

const StreamProvider<std::int64_t> _epgVersionProvider(
    "_epgVersionProvider", [](Ref &ref, StreamSink<std::int64_t> sink) {
      bindWatch(ref, sink, ref.watch(databaseProvider)->watchEpgVersion());
    });

const StreamProvider<QDateTime> minuteTickerProvider("minuteTickerProvider", [](Ref &ref,
                                                                                StreamSink<QDateTime> sink) {
  auto *ticker = new MinuteTicker([sink](const QDateTime &now) { sink.data(now); });
  // The ticker has no parent, so this callback is its only owner.
  ref.onDispose([ticker] { delete ticker; });
});

const StreamProvider<UpcomingPrograms> upcomingProgramsProvider(
    "upcomingProgramsProvider", [](Ref &ref, StreamSink<UpcomingPrograms> sink) {
      const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
      // Kept by reference for tickerNow, which must read the ticker without making this provider
      // depend on it.
      ProviderScope &scope = ref.scope();
      auto context = std::make_shared<QObject>();  // drops replies after a rebuild
      ref.onDispose([context]() mutable { context.reset(); });
      // Reads again on every change of the programmes and every minute; a
      // read overtaken by a later one is dropped.
      auto sequence = std::make_shared<std::uint64_t>(0);
      auto load = [db, sink, sequence, &scope, ctx = context.get()] {
        // If read 2 starts before read 1 has finished, read 1 finds 1 against 2 and drops its
        // reply, even when it arrives last. A late error is dropped in the same way.
        const std::uint64_t mine = ++*sequence;
        const QDateTime now = tickerNow(scope);
        // A watcher owned by the context, not a continuation: Qt 6.4 can run a
        // context continuation a second time with a spent promise when the
        // context goes while the read is still queued.
        auto *watcher = new QFutureWatcher<std::vector<EpgProgram>>(ctx);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, sink, sequence, mine] {
          watcher->deleteLater();
          if (mine != *sequence || !sink.active()) return;
          try {
            UpcomingPrograms map;
            // takeResult throws the exception of a failed read, so it has to stay inside the try.
            // Each list keeps the order in which the rows came.
            for (EpgProgram &p : watcher->future().takeResult()) map[p.channelId].push_back(std::move(p));
            sink.data(std::move(map));
          } catch (...) {
            sink.error(std::current_exception());
          }
        });
        // Set only after the signal is connected, so a future that is already finished is not
        // missed.
        watcher->setFuture(db->programsBetween(now, now.addSecs(kUpcomingSeconds)));
      };
      // Listened to, not watched: a change then only starts another read, whereas a rebuild would
      // also throw away the context and the sequence.
      ref.listen(_epgVersionProvider, [load](const auto &, const auto &) { load(); });
      ref.listen(minuteTickerProvider, [load](const auto &, const auto &) { load(); });
      // The first read does not wait for a change or a tick.
      load();
    });

// The channel list is watched only to run this again when it changes, as its links decide the
// result. The watch comes before the first await.
const FutureProvider<int> maxCatchupDaysProvider("maxCatchupDaysProvider", [](Ref &ref) -> QCoro::Task<int> {
  (void)ref.watch(channelsProvider);
  const std::shared_ptr<AppDatabase> db = ref.read(databaseProvider);
  const std::int64_t days = co_await db->maxCatchupDays();
  // Limited while still 64 bits wide, so a huge stored value cannot wrap when narrowed: 30 gives 7
  // and -1 gives 0.
  co_return static_cast<int>(std::clamp<std::int64_t>(days, 0, 7));
});

}  // namespace solvane
