/*
 * Carries the player's requests to the parental rules, database, settings, network information and
 * log, reading each provider from the scope at the time of the call. The settings reads log an
 * exception and return a fixed value, so a failed read does not interrupt their caller, whereas
 * allChannels() and saveHealth() pass failures to whoever awaits them. Watch history and log lines
 * are detached, so the caller does not wait for them.
 */
#include "domain/player/scope_services.h"

#include "core/app_log.h"
#include "core/detach.h"
#include "core/http/http_client.h"
#include "core/moved_result.h"
#include "data/db/app_database.h"
#include "domain/parental/parental.h"
#include "domain/roots/roots.h"
#include "domain/settings/settings.h"

#include <QCoro/QCoroFuture>
#include <QNetworkInformation>

namespace solvane {

bool ScopePlaybackServices::isLocked(const MergedChannel &channel) {
  try {
    return scope_.read(parentalProvider)->isLocked(channel);
  } catch (...) {
    logSwallowed("parental lock of a channel");
    return false;
  }
}

void ScopePlaybackServices::recordWatching(const QString &key, const QString &name, std::int64_t seconds) {
  try {
    detach(scope_.read(databaseProvider)->recordWatching(key, name, seconds));
  } catch (...) {
    logSwallowed("watch history");
  }
}

QCoro::Task<std::vector<Channel>> ScopePlaybackServices::allChannels() {
  // The local shared pointer lives in the coroutine's frame and keeps the database alive across
  // the await, even if the scope lets go of it.
  std::shared_ptr<AppDatabase> db = scope_.read(databaseProvider);
  co_return co_await movedResult(db->allChannels());
}

QCoro::Task<void> ScopePlaybackServices::saveHealth(std::vector<StreamHealthCompanion> rows) {
  std::shared_ptr<AppDatabase> db = scope_.read(databaseProvider);
  co_await db->saveHealth(std::move(rows));
}

int ScopePlaybackServices::timeshiftMinutes() {
  try {
    return scope_.read(timeshiftMinutesProvider);
  } catch (...) {
    logSwallowed("timeshift minutes");
    // Stands in for the setting when the read fails; timeshiftBackBytes(30) is 921,600,000 bytes,
    // just under its 1 GiB cap.
    return 30;
  }
}

bool ScopePlaybackServices::dataSaver() {
  try {
    return scope_.read(dataSaverProvider);
  } catch (...) {
    logSwallowed("data saver");
    return false;
  }
}

// The backend is loaded by the first call that finds no instance, and later calls reuse it.
bool ScopePlaybackServices::isOnUnmeteredNetwork() {
  // True on Wi-Fi or Ethernet; false otherwise and whenever the platform
  // cannot tell.
  if (!QNetworkInformation::instance() &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium)) {
    return false;
  }
  const auto *info = QNetworkInformation::instance();
  if (!info) return false;
  const auto medium = info->transportMedium();
  return medium == QNetworkInformation::TransportMedium::WiFi ||
         medium == QNetworkInformation::TransportMedium::Ethernet;
}

void ScopePlaybackServices::log(const QString &line) { detach(AppLog::write(line)); }

QCoro::Task<ReplacementSearchResult> FinderReplacementSearch::run(MergedChannelList channels) {
  // Held for the whole run: the page may drop this object meanwhile.
  const std::shared_ptr<AppDatabase> db = scope_.read(databaseProvider);
  const auto finder = std::make_shared<ReplacementFinder>(*db, createHttpClient());
  // From here on only locals may be used, not scope_, as this object can be gone when the
  // coroutine resumes.
  const ReplacementResult result = co_await finder->run(std::move(channels));
  ReplacementSearchResult out;
  for (const auto &[url, key] : result.found) out.foundUrls.insert(url);
  co_return out;
}

}  // namespace solvane
