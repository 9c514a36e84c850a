#include "app/shell/shell_services.h"

#include "app/state/provider.h"
#include "app/state/tv_mode.h"
#include "features/channels/state/channel_filter.h"

namespace solvane {
namespace {

// The program's services, reached through the root provider scope. Hooks whose
// providers do not exist yet keep the do-nothing default.
class ScopeShellServices final : public ShellServices {
 public:
  bool tvModeAtStart() override {
    ProviderScope *scope = ProviderScope::root();
    return scope != nullptr && scope->read(tvModeProvider);
  }
  void selectGroup(const QString &groupKey) override {
    if (ProviderScope *scope = ProviderScope::root()) {
      scope->notifier(selectedGroupProvider).set(groupKey);
    }
  }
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
