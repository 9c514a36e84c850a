/*
 * Runs link scans and replacement searches and publishes their progress as state. A scan gets its
 * addresses from the database or the caller, hands them to a new scanner, then goes on with
 * sources whose new links were noted meanwhile. A replacement run searches for links, has the scan
 * controller check the finds and counts the working ones from the health rows. Each controller's
 * busy_ keeps a second run out; scanner_ marks a running scan, and held_ and trailing_ limit how
 * often its progress is published.
 */
#include "domain/health/scan_controller.h"

#include "core/app_log.h"
#include "core/detach.h"
#include "core/http/http_client.h"
#include "core/network/unmetered_network.h"
#include "data/db/app_database.h"
#include "data/health/checker_worker.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/epg_controller.h"
#include "domain/roots/roots.h"
#include "domain/settings/preference_keys.h"
#include "domain/settings/settings.h"

#include <QCoro/QCoroFuture>
#include <QSet>

#include <nlohmann/json.hpp>

#include <limits>
#include <utility>

namespace solvane {

std::shared_ptr<HealthTools> systemHealthTools() {
  auto tools = std::make_shared<HealthTools>();
  // Makes a new checker for each call, so a scan can dispose of its own when it ends.
  tools->checker = [] { return std::make_shared<IsolateStreamChecker>(); };
  tools->finder = [](AppDatabase &db) { return std::make_shared<ReplacementFinder>(db, createHttpClient()); };
  return tools;
}

const Provider<std::shared_ptr<HealthTools>> healthToolsProvider("healthToolsProvider",
                                                                 [](Ref &) { return systemHealthTools(); });

bool automaticWorkAllowed(Ref &ref) {
  if (!ref.read(autoScanProvider)) return false;
  // The network is only asked about when the Wi-Fi setting is on; otherwise the automatic setting
  // alone decides.
  return !ref.read(scanWifiOnlyProvider) || ref.read(networkKindProvider)->isOnUnmeteredNetwork();
}

// --- Scans ---

ScanState ScanController::build() {
  const std::optional<QString> text = *ref().read(lastScanSummaryProvider);
  // Stored text that cannot be read counts as no summary.
  return ScanState{std::nullopt, text ? ScanSummary::fromJson(*text) : std::nullopt};
}

QCoro::Task<void> ScanController::start(bool all) { return scan(all, std::nullopt); }
QCoro::Task<void> ScanController::start(QStringList onlyUrls) { return scan(false, std::move(onlyUrls)); }

void ScanController::stop() {
  // Ends the current scan only: scan() still goes on to the sources waiting in newLinkSources_,
  // with a new scanner.
  if (scanner_) scanner_->cancel();
}

QCoro::Task<void> ScanController::autoStart() {
  if (!automaticWorkAllowed(ref())) co_return;
  auto scanning = start();
  co_await scanning;
}

QCoro::Task<void> ScanController::checkNewLinks(std::int64_t sourceId) {
  // Noted before the call, because scan returns at once while another is running; the loop of that
  // one then takes the source up.
  newLinkSources_.insert(sourceId);
  // An empty list scans nothing; the sources are taken up after it, as after
  // any running scan.
  auto scanning = scan(false, QStringList());
  co_await scanning;
}

QCoro::Task<void> ScanController::scan(bool all, std::optional<QStringList> onlyUrls) {
  // Taken before the first wait, so a second quick call finds it.
  if (busy_) co_return;
  busy_ = true;
  // Clears the flag on every way out of the coroutine, an exception included; otherwise no later
  // scan could start.
  struct Release {
    bool &busy;
    ~Release() { busy = false; }
  } release{busy_};

  auto scanning = runScan(all, std::move(onlyUrls));
  co_await scanning;
  while (!newLinkSources_.isEmpty()) {
    // The set is emptied before the waits, so a source added during them starts another round
    // instead of being lost.
    const QSet<std::int64_t> sources = std::exchange(newLinkSources_, {});
    QStringList urls;
    try {
      const std::shared_ptr<AppDatabase> db = ref().read(databaseProvider);
      for (const std::int64_t id : sources) {
        auto reading = db->uncheckedUrlsOf(id);
        urls += co_await reading;
      }
    } catch (...) {
      logSwallowed("unchecked links of the sources");
      // These sources are already out of the set, so a read that keeps failing cannot repeat this
      // loop forever.
      continue;
    }
    // Two sources can carry the same address, which needs one check.
    urls.removeDuplicates();
    auto checking = runScan(false, std::move(urls));
    co_await checking;
  }
}

QCoro::Task<void> ScanController::runScan(bool all, std::optional<QStringList> onlyUrls) {
  const std::shared_ptr<AppDatabase> db = ref().read(databaseProvider);
  const std::shared_ptr<HealthTools> tools = ref().read(healthToolsProvider);
  // Without a list, only due links are checked, or all enabled ones if asked. With a list, the
  // enabled streams are read just for their headers.
  const bool due = !onlyUrls && !all;
  // The due links are chosen by the database, which reads the health rows
  // of a large list without bringing them here.
  auto reading = due ? db->dueStreams(tools->now()) : db->enabledStreams();
  const EnabledStreams streams = co_await reading;
  QHash<QString, TextHeaders> headers;
  QStringList enabled;
  enabled.reserve(static_cast<qsizetype>(streams.size()));
  for (const auto &[url, h] : streams) {
    enabled.append(url);
    // The scanner checks an address missing here without headers.
    if (!h.isEmpty()) headers.insert(url, h);
  }
  QStringList urls = onlyUrls ? *onlyUrls : std::move(enabled);
  // Leaves before any progress is published, so an empty run does not change the state.
  if (urls.isEmpty()) co_return;

  const std::shared_ptr<StreamChecker> checker = tools->checker();
  const auto scanner = std::make_shared<HealthScanner>(*db, ref().read(scanConcurrencyProvider), checker);
  // stop() cancels through this pointer, and onProgress ignores reports once it is reset.
  scanner_ = scanner;
  std::optional<ScanSummary> summary = state()->summary;
  publish(ScanProgress{.total = static_cast<int>(urls.size())});

  std::optional<ScanSummary> result;
  try {
    auto scanning =
        scanner->scan(urls, headers, std::nullopt, [this](const ScanProgress &p) { onProgress(p); });
    result = co_await scanning;
  } catch (...) {
    logSwallowed("health scan");
  }
  // The timer goes before the final state is set, so a held report cannot bring the progress back
  // after the end.
  held_.reset();
  trailing_.reset();
  scanner_.reset();
  if (auto worker = std::dynamic_pointer_cast<IsolateStreamChecker>(checker)) worker->dispose();

  // A scan of a given list covers only part of the links, so it leaves the last summary alone. A
  // failed scan keeps it too.
  if (result && !onlyUrls) summary = result;
  setState(ScanState{std::nullopt, summary});
  if (result && !onlyUrls) {
    try {
      auto storing = ref().notifier(lastScanSummaryProvider).set(result->toJson());
      co_await storing;
    } catch (...) {
      logSwallowed("scan summary");
    }
  }
}

void ScanController::publish(const ScanProgress &progress) {
  // A held report is older than the one being published, and showing it later would turn the count
  // back.
  held_.reset();
  if (trailing_) trailing_->stop();
  lastPublished_ = ref().read(healthToolsProvider)->now();
  setState(ScanState{progress, state()->summary});
}

void ScanController::onProgress(const ScanProgress &progress) {
  if (!scanner_) return;
  const QDateTime now = ref().read(healthToolsProvider)->now();
  const qint64 since = lastPublished_.msecsTo(now);
  // The final count skips the interval, so it is published without delay.
  if (progress.checked == progress.total || since > kProgressInterval.count()) {
    publish(progress);
    return;
  }
  // Held back; shown when the interval runs out unless a newer one comes first.
  held_ = progress;
  if (!trailing_) {
    trailing_ = std::make_unique<QTimer>();
    trailing_->setSingleShot(true);
    QObject::connect(trailing_.get(), &QTimer::timeout, [this] {
      if (held_ && scanner_) publish(*held_);
    });
  }
  // A running timer is not restarted, so a steady flow of reports cannot put it off; it shows the
  // newest one held. 40 ms after the last publication the wait is the interval less 39 ms.
  if (!trailing_->isActive())
    trailing_->start(std::chrono::milliseconds(std::max<qint64>(1, kProgressInterval.count() - since + 1)));
}

// --- Replacement runs ---

QString ReplacementSummary::toJson() const {
  nlohmann::ordered_json j;
  // The text has no offset and fromJson reads it as local time, so at must be local for the
  // instant to survive.
  j["at"] = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  j["searched"] = searched;
  j["found"] = found;
  j["revived"] = revived;
  return QString::fromStdString(j.dump());
}

std::optional<ReplacementSummary> ReplacementSummary::fromJson(const QString &json) {
  // With false as the last argument, bad input gives a discarded value instead of an exception.
  const auto j = nlohmann::json::parse(json.toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto at = j.find("at");
  if (at == j.end() || !at->is_string()) return std::nullopt;
  ReplacementSummary s;
  s.at = QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODateWithMs);
  if (!s.at.isValid()) return std::nullopt;
  if (!readSummaryCounts(j, {{"searched", &s.searched}, {"found", &s.found}, {"revived", &s.revived}}))
    return std::nullopt;
  return s;
}

ReplacementState ReplacementController::build() {
  const std::optional<QString> text = *ref().read(replacementLastProvider);
  return ReplacementState{ReplacementPhase::idle, text ? ReplacementSummary::fromJson(*text) : std::nullopt};
}

QCoro::Task<void> ReplacementController::run() {
  if (busy_ || state()->phase != ReplacementPhase::idle) co_return;
  // The finds are checked through the scan controller, which turns a call away while it is busy.
  if (ref().read(scanControllerProvider)->progress) co_return;
  const auto merged = ref().read(mergedChannelsProvider);
  if (!merged.hasValue()) co_return;
  // Taken before the first wait, so a second quick call finds it.
  busy_ = true;
  struct Release {
    bool &busy;
    ~Release() { busy = false; }
  } release{busy_};

  std::optional<QualityRules> rules;
  // With the quality filter off there are no rules, and quality plays no part in the choice of
  // channels.
  if (ref().read(qualityOnlyProvider))
    rules =
        QualityRules{.minHeight = ref().read(minQualityProvider), .maxLoadMs = ref().read(maxLoadMsProvider)};
  MergedChannelList needing = channelsNeedingLinks(*merged, rules);
  // Copied before the state is replaced, so the old result stays visible during the run and after
  // a failure.
  const std::optional<ReplacementSummary> previous = state()->summary;
  setState(ReplacementState{ReplacementPhase::searching, previous});

  const std::shared_ptr<AppDatabase> db = ref().read(databaseProvider);
  const std::shared_ptr<HealthTools> tools = ref().read(healthToolsProvider);
  std::optional<ReplacementSummary> summary;
  try {
    const std::shared_ptr<ReplacementFinder> finder = tools->finder(*db);
    auto finding = finder->run(std::move(needing));
    const ReplacementResult result = co_await finding;
    int revived = 0;
    if (!result.found.empty()) {
      setState(ReplacementState{ReplacementPhase::checking, previous});
      QStringList urls;
      for (const auto &[url, key] : result.found) urls.append(url);
      auto checking = ref().notifier(scanControllerProvider).start(urls);
      co_await checking;
      auto reading = db->healthByUrl();
      const auto health = co_await reading;
      QSet<QString> keys;
      // The set counts keys, not links: three links found for one key, two of them ok, give found
      // 3 and revived 1.
      for (const auto &[url, key] : result.found) {
        const auto it = health.constFind(url);
        if (it != health.constEnd() && it->status == QLatin1String("ok")) keys.insert(key);
      }
      revived = static_cast<int>(keys.size());
    }
    summary =
        ReplacementSummary{tools->now(), result.searched, static_cast<int>(result.found.size()), revived};
    auto storing = ref().notifier(replacementLastProvider).set(summary->toJson());
    co_await storing;
  } catch (...) {
    logSwallowed("replacement search");
    // A failure to store lands here too, so the state falls back to the previous summary.
    summary.reset();
  }
  // Reached after success and failure alike; run() starts only from idle, so a phase left behind
  // would block later runs.
  setState(ReplacementState{ReplacementPhase::idle, summary ? summary : previous});
}

QCoro::Task<void> ReplacementController::autoRun() {
  if (!ref().read(autoScanProvider)) co_return;
  const auto &last = state()->summary;
  // kAutoInterval counts hours: a value of 6 would mean 21'600 seconds. Without an earlier summary
  // there is nothing to wait for.
  if (last && last->at.secsTo(ref().read(healthToolsProvider)->now()) < kAutoInterval.count() * 3600)
    co_return;
  if (!automaticWorkAllowed(ref())) co_return;
  auto running = run();
  co_await running;
}

const NotifierProvider<ScanController> scanControllerProvider("scanControllerProvider");
const NotifierProvider<ReplacementController> replacementControllerProvider("replacementControllerProvider");

}  // namespace solvane
