/*
 * Finds what runs on a channel now and what follows. The channel key leads to a guide id, the id
 * to its programmes, and the minute clock gives the time to compare; without a match or a list the
 * result is empty. listenNowNext subscribes to the same three providers.
 */
#include "domain/guide/now_next.h"

#include "core/app_log.h"
#include "domain/guide/guide_data.h"

namespace solvane {

namespace {

NowNext nowNextOf(ProviderScope &providers, const MergedChannel &channel) {
  const std::shared_ptr<const EpgMatchMap> matches = providers.read(epgMatchProvider);
  const auto match = matches->constFind(channel.key);
  if (match == matches->constEnd()) return {};
  const AsyncValue<UpcomingPrograms> upcoming = providers.read(upcomingProgramsProvider);
  if (!upcoming.hasValue()) return {};
  const auto list = upcoming->constFind(*match);
  if (list == upcoming->constEnd() || list->empty()) return {};
  const AsyncValue<QDateTime> tick = providers.read(minuteTickerProvider);
  // Before the first tick the system clock stands in, so the result need not wait for the ticker.
  return nowNextAt(*list, tick.hasValue() ? *tick : QDateTime::currentDateTime());
}

}  // namespace

NowNext nowNextAt(const std::vector<EpgProgram> &programmes, const QDateTime &now) {
  NowNext out;
  for (const EpgProgram &p : programmes) {
    // Needs start order. With 10:00-11:00 and 10:30-11:30 at 10:45, the second replaces the first
    // as current.
    if (p.start > now) {
      out.next = p;
      break;
    }
    if (p.stop > now) out.current = p;
  }
  return out;
}

NowNext nowNextFor(ProviderScope &providers, const MergedChannel &channel) {
  try {
    return nowNextOf(providers, channel);
  } catch (...) {
    logSwallowed("now and next");  // a guide that cannot be read shows nothing
    return {};
  }
}

std::vector<Subscription> listenNowNext(ProviderScope &providers, std::function<void()> changed) {
  std::vector<Subscription> subs;
  auto call = [changed](const auto &, const auto &) { changed(); };
  subs.push_back(providers.listen(epgMatchProvider, call));
  subs.push_back(providers.listen(upcomingProgramsProvider, call));
  subs.push_back(providers.listen(minuteTickerProvider, call));
  return subs;
}

}  // namespace solvane
