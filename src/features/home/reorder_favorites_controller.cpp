/*
 * Keeps the list of the reorder page and writes each edit to the database as it happens. While
 * working_ is empty, update() mirrors the stored favourites. The first move() or remove() fills
 * working_, after which stored changes no longer reach the page. Both edits follow the same path:
 * copy the current list, change the copy, show it, then start the write without waiting for its
 * result.
 */
#include "features/home/reorder_favorites_controller.h"

#include "core/detach.h"
#include "data/db/app_database.h"
#include "domain/home/favorites.h"
#include "domain/roots/roots.h"

namespace solvane {

ReorderFavoritesController::ReorderFavoritesController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(favoriteChannelsProvider);
  recomputeNow();
}

void ReorderFavoritesController::update() {
  if (working_) return;  // the page shows its own copy once edited
  const auto stored = readSafely(favoriteChannelsProvider);
  show(stored ? *stored : std::make_shared<const MergedChannelList>());
}

void ReorderFavoritesController::show(std::shared_ptr<const MergedChannelList> list) {
  const int before = model_.rowCount();
  model_.showChannels(list, {});
  // A move leaves the count as it was, so the second condition makes edits emit as well.
  if (model_.rowCount() != before || working_) emit changed();
}

MergedChannelList ReorderFavoritesController::current() const {
  const auto &list = model_.channels();
  return list ? *list : MergedChannelList{};
}

void ReorderFavoritesController::move(int from, int to) {
  MergedChannelList copy = current();
  const int n = static_cast<int>(copy.size());
  // Positions outside the list and moves onto the same place end here, with no working copy made
  // and nothing written.
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  const MergedChannelPtr moved = copy[static_cast<std::size_t>(from)];
  copy.erase(copy.begin() + from);
  // The target counts in the list after the erase. Moving A from 0 to 2 in A, B, C, D gives B, C,
  // D and then B, C, A, D.
  copy.insert(copy.begin() + to, moved);
  QList<QString> keys;
  keys.reserve(n);
  // The keys are gathered before the copy is moved into working_.
  for (const MergedChannelPtr &c : copy) keys.append(c->key);
  // Set before show(), which looks at working_ to decide whether to emit.
  working_ = std::make_shared<const MergedChannelList>(std::move(copy));
  show(*working_);
  if (scope()) {
    try {
      detach(scope()->read(databaseProvider)->reorderFavorites(std::move(keys)));
    } catch (...) {
      noteFailure(std::current_exception());
    }
  }
}

void ReorderFavoritesController::remove(int index) {
  MergedChannelList copy = current();
  if (index < 0 || index >= static_cast<int>(copy.size())) return;
  // Held apart from the list, since the write below still needs the channel after the erase.
  const MergedChannelPtr removed = copy[static_cast<std::size_t>(index)];
  copy.erase(copy.begin() + index);
  working_ = std::make_shared<const MergedChannelList>(std::move(copy));
  show(*working_);
  if (scope()) {
    try {
      detach(toggleFavorite(*scope(), *removed));
    } catch (...) {
      noteFailure(std::current_exception());
    }
  }
}

}  // namespace solvane
