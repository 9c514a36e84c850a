#pragma once

// The user-visible state of health work: scans of stream addresses and the
// daily search for replacement links, with the last summary of each.

#include "data/health/health_scanner.h"
#include "data/health/replacement_finder.h"
#include "domain/providers/provider.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace solvane {

class StreamChecker;

// The parts the controllers make or ask, replaceable in tests.
struct HealthTools {
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
  std::function<std::shared_ptr<StreamChecker>()> checker;                  // a new checker worker
  std::function<std::shared_ptr<ReplacementFinder>(AppDatabase &)> finder;  // with a new client
};
[[nodiscard]] std::shared_ptr<HealthTools> systemHealthTools();
extern const Provider<std::shared_ptr<HealthTools>> healthToolsProvider;

struct ScanState {
  std::optional<ScanProgress> progress;  // set exactly while a scan runs
  std::optional<ScanSummary> summary;    // of the last completed scan of due or all links
  bool operator==(const ScanState &) const = default;
};

class ScanController : public Notifier<ScanState> {
 public:
  static constexpr std::chrono::milliseconds kProgressInterval{250};

  // Scans the due links, or every enabled one with `all`. Returns when the
  // scan has ended; nothing while another scan runs or is being prepared.
  QCoro::Task<void> start(bool all = false);
  // Scans exactly these addresses; the stored summary stays as it is.
  virtual QCoro::Task<void> start(QStringList onlyUrls);
  // The running scan takes no new addresses; returns at once.
  void stop();
  // The scan of due links when the settings allow it; returns when it has ended.
  virtual QCoro::Task<void> autoStart();
  // Checks the never-checked links of a source that was just added or
  // refreshed, so its channels can pass the quality filter. Behind a running
  // scan they wait for its end; the stored summary stays as it is.
  QCoro::Task<void> checkNewLinks(std::int64_t sourceId);

 protected:
  ScanState build() override;

 private:
  QCoro::Task<void> scan(bool all, std::optional<QStringList> onlyUrls);
  QCoro::Task<void> runScan(bool all, std::optional<QStringList> onlyUrls);
  void onProgress(const ScanProgress &progress);
  void publish(const ScanProgress &progress);

  bool busy_ = false;
  // Sources whose new links wait for the running scan to end.
  QSet<std::int64_t> newLinkSources_;
  std::shared_ptr<HealthScanner> scanner_;
  QDateTime lastPublished_;
  // A progress held back by the interval; published when it runs out.
  std::optional<ScanProgress> held_;
  std::unique_ptr<QTimer> trailing_;
};

enum class ReplacementPhase { idle, searching, checking };

struct ReplacementSummary {
  QDateTime at;  // local time
  int searched = 0;
  int found = 0;
  int revived = 0;

  // {"at": local ISO-8601 without zone, "searched", "found", "revived"}
  [[nodiscard]] QString toJson() const;
  [[nodiscard]] static std::optional<ReplacementSummary> fromJson(const QString &json);
  bool operator==(const ReplacementSummary &) const = default;
};

struct ReplacementState {
  ReplacementPhase phase = ReplacementPhase::idle;
  std::optional<ReplacementSummary> summary;
  bool operator==(const ReplacementState &) const = default;
};

class ReplacementController : public Notifier<ReplacementState> {
 public:
  static constexpr std::chrono::hours kAutoInterval{24};

  // Finds and checks links for every channel that needs them; nothing while
  // a run or a scan is going or before the channel list has loaded.
  virtual QCoro::Task<void> run();
  // The daily run when the settings allow it; returns when it has ended.
  virtual QCoro::Task<void> autoRun();

 protected:
  ReplacementState build() override;

 private:
  bool busy_ = false;
};

// Whether automatic work may start: the Wi-Fi-only setting and the network.
[[nodiscard]] bool automaticWorkAllowed(Ref &ref);

extern const NotifierProvider<ScanController> scanControllerProvider;
extern const NotifierProvider<ReplacementController> replacementControllerProvider;

}  // namespace solvane
