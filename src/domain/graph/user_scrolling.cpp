/*
 * Keeps one process-wide flag, initially false, which the setter overwrites and the getter
 * returns.
 */
#include "domain/graph/user_scrolling.h"

namespace solvane {
namespace {
bool gUserScrolling = false;
}  // namespace

bool userScrolling() { return gUserScrolling; }
void setUserScrolling(bool scrolling) { gUserScrolling = scrolling; }

}  // namespace solvane
