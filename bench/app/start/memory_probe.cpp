// The program's start as main.cpp makes it, with the channels tab opened the
// way the shell opens it. Once the start-up job has finished and the
// channels grid shows the merge of the latest stored rows, and that frame is
// drawn, prints "vm-hwm <KiB>" and "vm-rss <KiB>" of this process and ends;
// the job's end includes the automatic scan's. Before that, when the grid
// first shows the merged channels of all rows, prints "shown-vm-hwm <KiB>"
// and starts a new peak; at the end "scan-vm-hwm <KiB>" is that peak, the
// automatic scan's included, and "vm-hwm" the greater of the two.
// Argument: the number of channels the grid is to show. Run by
// program_memory_bench.
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/db/app_database.h"
#include "domain/graph/channel_providers.h"
#include "domain/roots/roots.h"
#include "domain/startup/startup.h"
#include "main_window.h"
#include "support/large_list.h"
#include "support/peak_memory.h"

namespace {

using namespace solvane;

constexpr std::chrono::minutes kLimit{20};

[[noreturn]] void fail(const char *why) {
  std::fprintf(stderr, "memory probe: %s\n", why);
  std::fflush(stderr);
  std::_Exit(2);
}

// Steps from the first frame to the figures, one check each turn of the timer.
class Probe : public QObject {
 public:
  Probe(QQuickView &view, int channels) : view_(view), channels_(channels) {
    connect(&timer_, &QTimer::timeout, this, [this] { step(); });
    timer_.start(20);
    QTimer::singleShot(kLimit, this, [] { fail("the channels were not shown in time"); });
  }

 private:
  enum class Stage { shell, shown, behindStamps, settled, drawn };

  [[nodiscard]] int gridCount() const {
    QQuickItem *root = view_.rootObject();
    auto *grid = root ? root->findChild<QQuickItem *>(QStringLiteral("channelGrid")) : nullptr;
    return grid ? grid->property("count").toInt() : -1;
  }

  // The grid shows the merged channels of all rows (those the scan's dead
  // links left out of the list excepted), or the empty page.
  [[nodiscard]] bool listShown(ProviderScope &scope, QQuickItem &root) const {
    if (channels_ == 0) return root.findChild<QQuickItem *>(QStringLiteral("channelsScreen")) != nullptr;
    const auto raw = scope.read(_rawChannelsProvider);
    const auto merged = scope.read(mergedChannelsProvider);
    const auto shown = scope.read(channelsProvider);
    return raw.hasValue() && raw.value()->size() == std::size_t(channels_) && merged.hasValue() &&
           !merged.value()->empty() && shown.hasValue() &&
           (shown.value()->empty() ? gridCount() <= 0 : gridCount() == int(shown.value()->size()));
  }

  // The grid shows the channels of the latest stored rows with the latest health.
  [[nodiscard]] bool settled(ProviderScope &scope) const {
    const auto raw = scope.read(_rawChannelsProvider);
    const auto merged = scope.read(mergedChannelsProvider);
    const auto shown = scope.read(channelsProvider);
    if (!raw.hasValue() || raw.value()->size() != std::size_t(channels_) || !merged.hasValue() ||
        !shown.hasValue())
      return false;
    if (!merged.value()->empty() && !bench::mergedFromLatestRows(scope, std::size_t(channels_))) return false;
    return channels_ == 0 || gridCount() == int(shown.value()->size());
  }

  void step() {
    ProviderScope *scope = ProviderScope::root();
    QQuickItem *root = view_.rootObject();
    if (scope == nullptr || root == nullptr) return;
    // The list may be shown before or after the start-up job's end.
    if (stage_ != Stage::shell && !shownReported_ && listShown(*scope, *root)) {
      shownReported_ = true;
      shownHwm_ = bench::statusKb("VmHWM:");
      std::printf("shown-vm-hwm %lld\n", static_cast<long long>(shownHwm_));
      std::fflush(stdout);
      bench::resetPeak();
    }
    switch (stage_) {
      case Stage::shell: {
        auto *shell = root->findChild<QQuickItem *>(QStringLiteral("rootShell"));
        QObject *controller = shell ? shell->property("controller").value<QObject *>() : nullptr;
        if (controller == nullptr) return;
        QMetaObject::invokeMethod(controller, "goTo", Q_ARG(int, 1));
        stage_ = Stage::shown;
        return;
      }
      case Stage::shown: {
        const auto startup = scope->read(startupProvider);
        if (startup.hasError()) fail("the start-up job failed");
        // The scan's dead links leave their channels out of the grid.
        if (!startup.hasValue()) return;
        // The failed refreshes stamped their rows; the re-reads that queued
        // are ahead of this read.
        behind_ = scope->read(databaseProvider)->allSources();
        stage_ = Stage::behindStamps;
        return;
      }
      case Stage::behindStamps:
        if (behind_.isFinished()) stage_ = Stage::settled;
        return;
      case Stage::settled:
        if (!settled(*scope)) return;
        stage_ = Stage::drawn;
        timer_.stop();
        connect(
            &view_, &QQuickWindow::frameSwapped, this, [this] { report(); }, Qt::QueuedConnection);
        view_.update();
        return;
      case Stage::drawn: return;
    }
  }

  void report() {
    if (reported_) return;
    reported_ = true;
    const std::int64_t since = bench::statusKb("VmHWM:");
    std::printf("scan-vm-hwm %lld\nvm-hwm %lld\nvm-rss %lld\n", static_cast<long long>(since),
                static_cast<long long>(std::max(shownHwm_, since)),
                static_cast<long long>(bench::statusKb("VmRSS:")));
    std::fflush(stdout);
    QCoreApplication::quit();
  }

  QQuickView &view_;
  const int channels_;
  QTimer timer_;
  Stage stage_ = Stage::shell;
  QFuture<std::vector<Source>> behind_;
  bool reported_ = false;
  bool shownReported_ = false;
  std::int64_t shownHwm_ = 0;
};

}  // namespace

int main(int argc, char *argv[]) {
  solvane::host::limitHeaps();
  const int channels = argc > 1 ? std::atoi(argv[1]) : 0;
  auto platform = solvane::host::createHostPlatform();
  const std::vector<std::string> arguments = platform->arguments(argc, argv);
  solvane::host::prepareProcess();
  solvane::host::Application application(argc, argv);
  bool failed = false;
  auto window = solvane::host::openMainWindow(*platform, arguments, failed);
  if (!window) return 1;
  Probe probe(*window, channels);
  const int code = QGuiApplication::exec();
  return failed ? 1 : code;
}
