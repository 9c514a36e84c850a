#pragma once

namespace solvane {

// Process-wide flag: true while any list in the tabs is being scrolled. The
// navigation shell sets it; the health publication holds back while it is set.
// User-interface thread only.
[[nodiscard]] bool userScrolling();
void setUserScrolling(bool scrolling);

}  // namespace solvane
