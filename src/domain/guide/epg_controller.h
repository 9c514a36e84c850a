#pragma once

// The guide refresh as the screens see it (EpgController with EpgState), the
// user's own guide addresses (ManualEpgUrls) and the repository they use.

#include "data/epg/epg_repository.h"
#include "domain/providers/provider.h"
#include "domain/settings/settings.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace solvane {

class NetworkKind;

// Why the last refresh failed, where the screens say more than that it did.
enum class EpgFailure { none, diskFull };

struct EpgState {
  bool refreshing = false;
  std::optional<QDateTime> lastRefresh;   // of the last refresh in which an address succeeded
  int failed = 0;                         // failed addresses of the last refresh (1: it failed as a whole)
  EpgFailure failure = EpgFailure::none;  // of the last refresh

  bool operator==(const EpgState &) const = default;
};

// At most every 12 hours on its own.
inline constexpr std::int64_t kEpgAutoRefreshSeconds = 12 * 3600;

class EpgController : public Notifier<EpgState> {
 public:
  EpgController() = default;
  EpgController(const EpgController &) = delete;
  EpgController &operator=(const EpgController &) = delete;
  ~EpgController() override { *alive_ = false; }
  // Returns at once while a refresh runs; never fails.
  QCoro::Task<void> refresh();
  // A refresh when none is known, the last one is at least 12 hours old or
  // lies in the future, and the Wi-Fi-only rule allows it (a guide never
  // refreshed is fetched even on a metered connection). The first call
  // (at start) removes what earlier refreshes left behind in any case.
  virtual QCoro::Task<void> autoRefresh();
  // A refresh when a guide address in use (a playlist's own, after its
  // source was added, refreshed or restored) has no stored guide and was not
  // tried in this run yet; after the running refresh when one runs. Never
  // fails.
  virtual QCoro::Task<void> loadNewAddresses();

 protected:
  EpgState build() override;

 private:
  QSet<QString> tried_;
  bool recheck_ = false;
  bool leftoversRemoved_ = false;
  // False once the controller is gone: a clean-up it awaits can outlive it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ManualEpgUrls : public TextListSetting {
 public:
  ManualEpgUrls();
  // Appends the address unless exactly the same one is listed.
  QFuture<void> add(const QString &url);
  // Drops the first entry equal to the address and writes the list.
  QFuture<void> remove(const QString &url);
};

extern const Provider<std::shared_ptr<EpgRepository>> epgRepositoryProvider;
extern const NotifierProvider<EpgController> epgControllerProvider;
extern const NotifierProvider<ManualEpgUrls> manualEpgUrlsProvider;
// The connection type; overridden in tests.
extern const Provider<std::shared_ptr<NetworkKind>> networkKindProvider;

}  // namespace solvane
