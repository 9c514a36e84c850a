#pragma once

// Letting go of a large container of shared objects on a worker thread: the
// last owner of a 200,000-channel list would otherwise free every channel on
// the thread that drops it, which for a refresh is the user-interface thread.
// Freeing happens in the order containers are handed over, one at a time.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace solvane {

// Smaller containers are destroyed at once, where they are handed over.
inline constexpr std::size_t kDiscardInBackgroundFrom = 4096;

namespace detail {
// Runs `job` on the discard thread; at once on this one when that thread is
// gone (program exit).
void runDiscard(std::function<void()> job);
}  // namespace detail

// Takes the contents of `container` (left empty) and destroys them later on
// the discard thread when there are many.
template <class C>
void discardInBackground(C &&container) {
  if (container.size() < kDiscardInBackgroundFrom) {
    C gone = std::move(container);
    return;
  }
  auto box = std::make_shared<C>(std::move(container));
  detail::runDiscard([box = std::move(box)]() mutable { box.reset(); });
}

// Blocks until everything handed over so far is destroyed (tests).
void waitForDiscards();

}  // namespace solvane
