/*
 * Works out window geometry and the title bar's theme from the arguments alone, without asking the
 * system anything.
 */
#include "host_platform.h"

#include <algorithm>

namespace solvane::host {

Rect scaleForDpi(Rect logical, unsigned dpi) {
  const double scale = dpi / 96.0;
  // static_cast truncates toward zero; MulDiv would round.
  return {static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
          static_cast<int>(logical.width * scale), static_cast<int>(logical.height * scale)};
}

Rect fitInside(Rect wanted, Rect area, Margins frame) {
  // The offset is held to a quarter of the area, so at least half of it is left for the window.
  // With offset 10, no frame and an area 1280 wide, a wanted width of 1280 becomes 1280 - 2 * 10 =
  // 1260.
  const int dx = std::clamp(wanted.x, 0, area.width / 4);
  const int dy = std::clamp(wanted.y, 0, area.height / 4);
  const int outerWidth = std::min(wanted.width + frame.left + frame.right, area.width - 2 * dx);
  const int outerHeight = std::min(wanted.height + frame.top + frame.bottom, area.height - 2 * dy);
  return {area.x + dx + frame.left, area.y + dy + frame.top,
          std::max(outerWidth - frame.left - frame.right, 1),
          std::max(outerHeight - frame.top - frame.bottom, 1)};
}

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme) {
  if (!appsUseLightTheme) return std::nullopt;
  return *appsUseLightTheme == 0;
}

}  // namespace solvane::host
