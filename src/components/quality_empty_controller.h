#pragma once

// The view shown where the quality filter left no channel: a check running,
// channels waiting for one, or nothing that passed.

#include "data/health/health_scanner.h"
#include "domain/graph/health_throttle.h"
#include "domain/graph/provider_controller.h"
#include "domain/health/scan_controller.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane {

class QualityEmptyController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  // 0 a scan runs, 1 channels wait for a check, 2 nothing passed the filter.
  Q_PROPERTY(int state READ state NOTIFY changed)
  Q_PROPERTY(int scanChecked READ scanChecked NOTIFY changed)
  Q_PROPERTY(int scanTotal READ scanTotal NOTIFY changed)
  Q_PROPERTY(double scanFraction READ scanFraction NOTIFY changed)
  Q_PROPERTY(int unchecked READ unchecked NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit QualityEmptyController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);

  [[nodiscard]] int state() const;
  [[nodiscard]] int scanChecked() const { return shownScan() ? shownScan()->checked : 0; }
  [[nodiscard]] int scanTotal() const { return shownScan() ? shownScan()->total : 0; }
  [[nodiscard]] double scanFraction() const;
  [[nodiscard]] int unchecked() const { return unchecked_; }

  // The due links only.
  Q_INVOKABLE void scanDue();

 signals:
  void changed();

 private:
  void update() override;
  [[nodiscard]] const std::optional<ScanProgress> &shownScan() const { return scan_ ? scan_ : ended_; }

  // The counts of the view lag behind a scan by up to one publication of the
  // health map: after a scan ends the view keeps its last progress until the
  // next map arrives, no channel is left unchecked, or kSettleTime passes,
  // rather than offering the check that has just run.
  static constexpr std::chrono::milliseconds kSettleTime{10'000};

  std::optional<ScanProgress> scan_;
  std::optional<ScanProgress> ended_;  // the last progress of a scan whose rows are not shown yet
  std::shared_ptr<const HealthPublication> healthAtEnd_;
  QTimer settle_;
  int unchecked_ = 0;
};

}  // namespace solvane
