/*
 * Answers every channel with an empty pair, reading neither argument.
 */
#include "features/guide/state/now_next.h"

namespace solvane {

NowNext nowNextFor(ProviderScope &providers, const MergedChannel &channel) {
  (void)providers;
  (void)channel;
  return {};
}

}  // namespace solvane
