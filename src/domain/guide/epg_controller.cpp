/*
 * Runs guide refreshes one at a time and publishes their progress and outcome as EpgState. Screens
 * call refresh, while autoRefresh and loadNewAddresses first decide whether one is due and then go
 * through it. A request for new addresses that arrives during a refresh is remembered in recheck_
 * and looked at again when that refresh ends. The tried addresses live in memory only, so each run
 * of the app starts without them.
 */
#include "domain/guide/epg_controller.h"

#include "core/app_log.h"
#include "core/error.h"
#include "core/http/http_client.h"
#include "core/network/unmetered_network.h"
#include "data/db/app_database.h"
#include "data/db/database_exception.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include <exception>
#include <utility>

namespace solvane {

EpgState EpgController::build() {
  EpgState state;
  // Read, not watched: refresh() writes this provider itself while it runs, and a rebuild then
  // would replace the state it is publishing.
  if (const std::optional<qint64> ms = *ref().read(epgLastRefreshProvider))
    state.lastRefresh = QDateTime::fromMSecsSinceEpoch(*ms);
  return state;
}

QCoro::Task<void> EpgController::refresh() {
  const EpgState before = *state();
  if (before.refreshing) co_return;
  // Set before the first co_await, so a second call made while this one is suspended returns at
  // the check above.
  setState(EpgState{true, before.lastRefresh, before.failed, before.failure});
  EpgState after{false, before.lastRefresh, 1};
  try {
    // The local pointer keeps the repository alive across the await, even if its provider is
    // rebuilt meanwhile.
    const std::shared_ptr<EpgRepository> repository = ref().read(epgRepositoryProvider);
    const QStringList manual = *ref().read(manualEpgUrlsProvider);
    const EpgRefreshResult result = co_await repository->refresh(manual);
    const QDateTime now = QDateTime::currentDateTime();
    // One address that succeeded is enough to move the time. When all fail, the old time stays and
    // the next autoRefresh still finds the guide due.
    if (!result.ok.isEmpty()) {
      after.lastRefresh = now;
      (void)ref().notifier(epgLastRefreshProvider).set(now.toMSecsSinceEpoch());
    }
    after.failed = static_cast<int>(result.failed.size());
    after.failure = result.diskFull ? EpgFailure::diskFull : EpgFailure::none;
    // Failed addresses count as tried too, otherwise every later loadNewAddresses would start a
    // refresh for the same dead address.
    for (const QString &url : result.ok) tried_.insert(url);
    for (const QString &url : result.failed) tried_.insert(url);
  } catch (...) {
    // Failed as a whole: the per-address failures (and their reasons) are
    // logged by the repository; this is the step outside them.
    const std::exception_ptr failure = std::current_exception();
    logSwallowed("guide refresh failed, the stored guide is kept");
    after =
        EpgState{false, before.lastRefresh, 1, isDiskFull(failure) ? EpgFailure::diskFull : EpgFailure::none};
  }
  setState(after);
  // The state no longer says refreshing here, so the recheck can start a refresh of its own. The
  // flag is cleared first, so a request made during that one is kept for its end.
  if (std::exchange(recheck_, false)) co_await loadNewAddresses();
}

QCoro::Task<void> EpgController::loadNewAddresses() {
  if (state()->refreshing) {
    recheck_ = true;
    co_return;
  }
  bool fresh = false;
  try {
    const std::shared_ptr<EpgRepository> repository = ref().read(epgRepositoryProvider);
    const QStringList manual = *ref().read(manualEpgUrlsProvider);
    const QStringList unstored = co_await repository->unstoredGuideUrls(manual);
    // One untried address is enough, and the refresh that follows covers the whole list, not just
    // that address.
    for (const QString &url : unstored) fresh = fresh || !tried_.contains(url);
  } catch (...) {
    AppLog::write(QStringLiteral("guide addresses not read: ") + describe(std::current_exception()));
    co_return;
  }
  if (!fresh) co_return;
  // One may have begun while the addresses were read.
  if (state()->refreshing) {
    recheck_ = true;
    co_return;
  }
  co_await refresh();
}

QCoro::Task<void> EpgController::autoRefresh() {
  // Once a run, even when no refresh is due: what a killed or failed
  // refresh left behind (a working file, hidden rows) must not wait for it.
  if (!std::exchange(leftoversRemoved_, true) && !state()->refreshing) {
    // The coroutine keeps its own copy of the pointer, as no member may be touched after the await
    // until the flag shows that the controller still exists.
    const std::shared_ptr<bool> alive = alive_;
    try {
      const std::shared_ptr<EpgRepository> repository = ref().read(epgRepositoryProvider);
      co_await repository->removeLeftovers();
    } catch (...) {
      logSwallowed("removing what earlier guide refreshes left");
    }
    if (!*alive) co_return;
  }
  const std::optional<QDateTime> last = state()->lastRefresh;
  if (last) {
    // After 11 hours the age is 39,600 s, below the limit of 43,200, and nothing happens. Exactly
    // 12 hours is due, and so is an age of -60.
    const std::int64_t age = last->secsTo(QDateTime::currentDateTime());
    // A time in the future (the clock was set back) counts as due.
    if (age >= 0 && age < kEpgAutoRefreshSeconds) co_return;
    if (ref().read(scanWifiOnlyProvider) && !ref().read(networkKindProvider)->isOnUnmeteredNetwork())
      co_return;
  }
  co_await refresh();
}

ManualEpgUrls::ManualEpgUrls() : TextListSetting(setting::kEpgManualUrls) {}

QFuture<void> ManualEpgUrls::add(const QString &url) {
  QStringList list = *state();
  if (list.contains(url)) return QtFuture::makeReadyFuture();
  list.append(url);
  return set(std::move(list));
}

QFuture<void> ManualEpgUrls::remove(const QString &url) {
  QStringList list = *state();
  // An address that is not listed leaves the list as it was, and it is still written.
  list.removeOne(url);
  return set(std::move(list));
}

const Provider<std::shared_ptr<EpgRepository>> epgRepositoryProvider("epgRepositoryProvider", [](Ref &ref) {
  // Watching the database gives a new repository when the database is replaced.
  return std::make_shared<EpgRepository>(ref.watch(databaseProvider), createHttpClient());
});
const NotifierProvider<EpgController> epgControllerProvider("epgControllerProvider");
const NotifierProvider<ManualEpgUrls> manualEpgUrlsProvider("manualEpgUrlsProvider");

namespace {
// Stands after manualEpgUrlsProvider because objects in one file are initialised in the order of
// their definitions.
const SettingHolderRegistration kManualUrlsRow(setting::kEpgManualUrls,
                                               typedSettingHolder(manualEpgUrlsProvider));
}  // namespace
const Provider<std::shared_ptr<NetworkKind>> networkKindProvider("networkKindProvider",
                                                                 [](Ref &) { return systemNetworkKind(); });

}  // namespace solvane
