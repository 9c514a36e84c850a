#include "app/shell/shell_services.h"

namespace solvane {
namespace {

std::unique_ptr<ShellServices> &slot() {
  static std::unique_ptr<ShellServices> services = std::make_unique<ShellServices>();
  return services;
}

}  // namespace

ShellServices &ShellServices::current() { return *slot(); }

void ShellServices::install(std::unique_ptr<ShellServices> services) {
  slot() = services ? std::move(services) : std::make_unique<ShellServices>();
}

}  // namespace solvane
