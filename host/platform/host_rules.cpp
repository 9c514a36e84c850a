#include "host_platform.h"

namespace solvane::host {

Rect scaleForDpi(Rect logical, unsigned dpi) {
  const double scale = dpi / 96.0;
  // static_cast truncates toward zero; MulDiv would round.
  return {static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
          static_cast<int>(logical.width * scale), static_cast<int>(logical.height * scale)};
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme) {
  if (!appsUseLightTheme) return std::nullopt;
  return *appsUseLightTheme == 0;
}

}  // namespace solvane::host
