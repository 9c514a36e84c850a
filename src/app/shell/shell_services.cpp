#include "app/shell/shell_services.h"

#include "app/shell/root_shell_controller.h"
#include "core/app_log.h"
#include "core/detach.h"
#include "domain/channels/channel_filter.h"
#include "domain/graph/channel_providers.h"
#include "domain/guide/guide_services.h"
#include "domain/providers/provider.h"
#include "domain/roots/preference_store.h"
#include "domain/roots/roots.h"
#include "domain/settings/tv_mode.h"
#include "domain/startup/startup.h"
#include "domain/update/update_controller.h"

#include <QObject>

#include <vector>

namespace solvane {
namespace {

// Holds one shell's subscriptions; a child of the shell, so they end with it.
class ShellFeed final : public QObject {
 public:
  using QObject::QObject;
  std::vector<Subscription> subscriptions;
};

ShellUpdateState shellStateOf(const UpdateState &state) {
  ShellUpdateState out;
  out.upToDate = state.upToDate;
  if (state.info) {
    out.versionCode = state.info->versionCode;
    out.info = {{QStringLiteral("versionCode"), state.info->versionCode},
                {QStringLiteral("versionName"), state.info->versionName}};
  }
  return out;
}

std::optional<QStringList> keysOf(const MergedChannelList *merged) {
  if (merged == nullptr) return std::nullopt;
  QStringList keys;
  keys.reserve(static_cast<qsizetype>(merged->size()));
  for (const auto &channel : *merged) keys.append(channel->key);
  return keys;
}

// The merged list last fed to a shell. Kept apart from the services object,
// which tests replace while a shell may still be alive.
std::shared_ptr<const MergedChannelList> &lastMerged() {
  static std::shared_ptr<const MergedChannelList> merged;
  return merged;
}

// The program's services, reached through the root provider scope.
class ScopeShellServices final : public ShellServices {
 public:
  void startStartupJob() override {
    if (ProviderScope *scope = ProviderScope::root()) {
      // Reading starts the job; its failure is its state and in the log.
      (void)scope->read(startupProvider);
    }
  }
  void checkForUpdate() override {
    ProviderScope *scope = ProviderScope::root();
    if (scope == nullptr) return;
    try {
      detach(scope->notifier(updateControllerProvider).check());
    } catch (...) {
      logSwallowed("update check");
    }
  }
  bool takeSettingsResetNotice() override {
    ProviderScope *scope = ProviderScope::root();
    if (scope == nullptr) return false;
    try {
      const auto prefs = scope->read(prefsProvider);
      return prefs && prefs->takeResetNotice();
    } catch (...) {
      logSwallowed("settings reset notice");  // a scope without a preference store (some tools)
      return false;
    }
  }
  bool tvModeAtStart() override {
    ProviderScope *scope = ProviderScope::root();
    return scope != nullptr && scope->read(tvModeProvider);
  }
  void selectGroup(const QString &groupKey) override {
    if (ProviderScope *scope = ProviderScope::root()) {
      scope->notifier(selectedGroupProvider).set(groupKey);
    }
  }
  void clearPendingChannel() override {
    if (ProviderScope *scope = ProviderScope::root()) {
      scope->notifier(pendingChannelProvider).set(std::nullopt);
    }
  }

  // A provider that cannot be built counts as holding nothing for the shell:
  // its failure goes to the log, and the screens that show it report it.
  void attach(RootShellController &shell) override {
    ProviderScope *scope = ProviderScope::root();
    if (scope == nullptr) return;
    auto *feed = new ShellFeed(&shell);
    const auto logFailure = [](const std::exception_ptr &failure) {
      try {
        std::rethrow_exception(failure);
      } catch (...) {
        logSwallowed("shell feed");
      }
    };
    const auto subscribe = [&](const auto &provider, auto onValue) {
      try {
        feed->subscriptions.push_back(scope->listen(
            provider, [onValue](const auto &, const auto &next) { onValue(next); }, logFailure,
            /*fireImmediately=*/true));
      } catch (...) {
        logSwallowed("shell feed subscription");
      }
    };
    subscribe(updateControllerProvider,
              [&shell](const auto &state) { shell.setUpdateState(shellStateOf(*state)); });
    subscribe(pendingChannelProvider, [&shell](const auto &key) { shell.setPendingChannel(*key); });
    subscribe(mergedChannelsProvider, [&shell](const AsyncValue<MergedChannelList> &merged) {
      lastMerged() = merged.value();
      shell.setMergedChannelKeys(keysOf(merged.value().get()));
    });
  }

  PlayerChannels playerChannels() override { return PlayerChannels(lastMerged()); }
};

std::unique_ptr<ShellServices> &slot() {
  static std::unique_ptr<ShellServices> services = std::make_unique<ScopeShellServices>();
  return services;
}

}  // namespace

ShellServices &ShellServices::current() { return *slot(); }

void ShellServices::install(std::unique_ptr<ShellServices> services) {
  slot() = services ? std::move(services) : std::make_unique<ScopeShellServices>();
}

}  // namespace solvane
