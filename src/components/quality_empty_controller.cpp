/*
 * Chooses the empty view from the scan's progress, the health map and the unchecked count. Each
 * update compares the scan with its previous state to notice its end, then keeps the last progress
 * on show until the results catch up. The getters prefer a running scan to an ended one.
 */
#include "components/quality_empty_controller.h"

#include "core/detach.h"
#include "domain/graph/channel_providers.h"
#include "domain/health/health_labels.h"
#include "domain/health/health_screen.h"

namespace solvane {

QualityEmptyController::QualityEmptyController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleTime);
  connect(&settle_, &QTimer::timeout, this, [this] {
    ended_.reset();
    emit changed();
  });
  watch(scanControllerProvider);
  watch(uncheckedCountProvider);
  watch(healthProvider);
  recomputeNow();
}

void QualityEmptyController::update() {
  const auto scan = readSafely(scanControllerProvider);
  const std::optional<ScanProgress> previous = scan_;
  scan_ = scan ? (*scan)->progress : std::nullopt;
  const auto health = readData(healthProvider);
  // A scan last seen at 40 of 40 and now gone moves into ended_, so scanChecked() still returns
  // 40.
  if (previous && !scan_) {
    ended_ = previous;
    healthAtEnd_ = health;
    settle_.start();
  } else if (scan_ || (ended_ && health != healthAtEnd_)) {
    // A new scan replaces the kept progress; so does another map, compared by pointer, not
    // contents.
    ended_.reset();
    settle_.stop();
  }
  const auto unchecked = readSafely(uncheckedCountProvider);
  // An unreadable count becomes 0, which also ends the wait below.
  unchecked_ = unchecked ? *unchecked : 0;
  // The map with the results may have come before the end: nothing is left
  // to wait for once no channel counts as unchecked.
  if (ended_ && unchecked_ == 0) {
    ended_.reset();
    settle_.stop();
  }
  emit changed();
}

int QualityEmptyController::state() const {
  return static_cast<int>(qualityEmptyCase(shownScan().has_value(), unchecked_));
}

double QualityEmptyController::scanFraction() const {
  return shownScan() ? progressFraction(shownScan()->checked, shownScan()->total) : 0;
}

void QualityEmptyController::scanDue() {
  if (scope()) detach(scope()->notifier(scanControllerProvider).start());
}

}  // namespace solvane
