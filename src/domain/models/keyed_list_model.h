#pragma once

// A list model whose rows carry unique keys and that follows a new row list
// with row operations (remove, move, insert, dataChanged), so a view keeps
// its scroll position and focus:
// - the same key sequence signals only the rows that changed;
// - a small reshape becomes a few row operations: runs of removed and of
//   inserted rows, and moves for the rows that leave the longest run kept in
//   order;
// - a reshape that would take more than kMaxRowOperations operations (a
//   search over thousands of rows) becomes one reset, which a view handles
//   far faster than thousands of signals.
// The work is linear in the rows apart from the ordered-run search, which
// runs only when kept rows changed their order.
//
// Derived classes provide `static Key keyOf(const Row &)` and may replace
// `takeRow`, which moves a new row in over the current one of the same key
// and tells whether what it shows changed.

#include <QAbstractListModel>
#include <QHash>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace solvane {

namespace keyed_sync {

inline constexpr int kMaxRowOperations = 100;

// The positions (into `targets`) of one longest strictly increasing run of
// values, in order.
inline std::vector<int> longestIncreasing(const std::vector<int> &targets) {
  std::vector<int> tails;  // index into targets of the smallest tail per length
  std::vector<int> previous(targets.size(), -1);
  for (int i = 0; i < static_cast<int>(targets.size()); ++i) {
    const auto at =
        std::lower_bound(tails.begin(), tails.end(), targets[static_cast<std::size_t>(i)],
                         [&](int t, int value) { return targets[static_cast<std::size_t>(t)] < value; });
    if (at != tails.begin()) previous[static_cast<std::size_t>(i)] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<int> run(tails.size());
  int k = tails.empty() ? -1 : tails.back();
  for (auto slot = run.rbegin(); slot != run.rend(); ++slot) {
    *slot = k;
    k = previous[static_cast<std::size_t>(k)];
  }
  return run;
}

}  // namespace keyed_sync

template <class Derived, class Row, class Key>
class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

 protected:
  // The row behind an index a view asks about; null for one not of this list.
  [[nodiscard]] const Row *rowAtIndex(const QModelIndex &index) const {
    if (!this->checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
      return nullptr;
    }
    return &rows_[static_cast<std::size_t>(index.row())];
  }

  // Brings the rows to `next` (unique keys). True when the row count changed.
  bool sync(std::vector<Row> next) {
    const std::size_t before = rows_.size();
    if (sameKeys(next)) {
      updateInPlace(next, 0);
      return false;
    }
    if (passesLimitInOrder(next)) {
      reset(std::move(next));
      return rows_.size() != before;
    }
    // Where each current row goes (-1: removed) and which new rows exist
    // now, from one hash of the shorter list; counted as row operations on
    // the way, so a large reshape stops early.
    std::vector<int> target(rows_.size(), -1);
    std::vector<char> existing(next.size(), 0);
    int operations = 0;
    const auto tooMany = [&] { return operations > keyed_sync::kMaxRowOperations; };
    if (!planTargets(next, target, existing, operations)) {
      reset(std::move(next));  // keys not unique: no keyed update is sound
      return rows_.size() != before;
    }
    std::vector<int> keptTargets;
    if (!tooMany()) {
      keptTargets.reserve(std::min(rows_.size(), next.size()));
      for (int t : target) {
        if (t >= 0) keptTargets.push_back(t);
      }
    }
    const bool ordered = std::is_sorted(keptTargets.begin(), keptTargets.end());
    std::vector<char> stays(keptTargets.size(), 1);
    if (!ordered && !tooMany()) {
      std::fill(stays.begin(), stays.end(), 0);
      const std::vector<int> run = keyed_sync::longestIncreasing(keptTargets);
      for (int k : run) stays[static_cast<std::size_t>(k)] = 1;
      operations += static_cast<int>(keptTargets.size() - run.size());
    }
    if (tooMany()) {
      reset(std::move(next));
      return rows_.size() != before;
    }

    // Removals, run by run from the end.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
      if (target[static_cast<std::size_t>(i)] >= 0) continue;
      int first = i;
      while (first > 0 && target[static_cast<std::size_t>(first - 1)] < 0) --first;
      beginRemoveRows({}, first, i);
      rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
      target.erase(target.begin() + first, target.begin() + i + 1);
      endRemoveRows();
      i = first;
    }

    // Moves: each row off the ordered run goes, in the order of its target,
    // before the first placed row with a greater target. After the removals
    // the kept rows stand in their old order, so `stays` lines up with them.
    if (!ordered) {
      std::vector<char> placed = std::move(stays);  // per current position
      std::vector<int> movers;
      for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!placed[k]) movers.push_back(keptTargets[k]);
      }
      std::sort(movers.begin(), movers.end());
      for (const int t : movers) {
        const int from = static_cast<int>(std::find(target.begin(), target.end(), t) - target.begin());
        int dest = static_cast<int>(rows_.size());
        for (int k = 0; k < static_cast<int>(rows_.size()); ++k) {
          if (k != from && placed[static_cast<std::size_t>(k)] && target[static_cast<std::size_t>(k)] > t) {
            dest = k;
            break;
          }
        }
        if (dest != from && dest != from + 1) {
          beginMoveRows({}, from, from, {}, dest);
          const int to = dest > from ? dest - 1 : dest;
          moveOne(rows_, from, to);
          moveOne(target, from, to);
          moveOne(placed, from, to);
          endMoveRows();
          placed[static_cast<std::size_t>(to)] = 1;
        } else {
          placed[static_cast<std::size_t>(from)] = 1;
        }
      }
    }

    // Insertions, run by run; every kept row is now in its final order.
    for (std::size_t j = 0; j < next.size(); ++j) {
      if (existing[j]) continue;
      std::size_t last = j;
      while (last + 1 < next.size() && !existing[last + 1]) ++last;
      beginInsertRows({}, static_cast<int>(j), static_cast<int>(last));
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(j),
                   std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(j)),
                   std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(last) + 1));
      endInsertRows();
      for (std::size_t k = j; k <= last; ++k) existing[k] = 2;  // taken in
      j = last;
    }
    updateInPlace(next, 0, &existing);
    return rows_.size() != before;
  }

  // Moves `next` in over `current` (same key); true when the shown values
  // changed.
  bool takeRow(Row &current, Row &&next) {
    if (current == next) return false;
    current = std::move(next);
    return true;
  }

  void reset(std::vector<Row> next) {
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
  }

  // Emits dataChanged for each run of the given rows, `roles` for all.
  void signalRuns(const std::vector<char> &changed, const QList<int> &roles = {}) {
    for (std::size_t i = 0; i < changed.size(); ++i) {
      if (!changed[i]) continue;
      std::size_t last = i;
      while (last + 1 < changed.size() && changed[last + 1]) ++last;
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(last)), roles);
      i = last;
    }
  }

  std::vector<Row> rows_;

 private:
  // Keys are hashed as views into the rows, which outlive the map.
  using MapKey = std::conditional_t<std::is_same_v<Key, QString>, QStringView, Key>;

  // Fills `target` and `existing`, adding removed and inserted runs to
  // `operations` until they pass the limit. False on a repeated key.
  bool planTargets(const std::vector<Row> &next, std::vector<int> &target, std::vector<char> &existing,
                   int &operations) const {
    const auto over = [&] { return operations > keyed_sync::kMaxRowOperations; };
    QHash<MapKey, int> position;
    if (next.size() <= rows_.size()) {
      position.reserve(static_cast<qsizetype>(next.size()));
      for (std::size_t j = 0; j < next.size(); ++j) {
        position.emplace(MapKey(Derived::keyOf(next[j])), static_cast<int>(j));
        if (static_cast<std::size_t>(position.size()) != j + 1) return false;
      }
      for (std::size_t i = 0; i < rows_.size() && !over(); ++i) {
        const auto it = position.constFind(MapKey(Derived::keyOf(rows_[i])));
        if (it == position.constEnd()) {
          if (i == 0 || target[i - 1] >= 0) ++operations;
        } else {
          target[i] = *it;
          existing[static_cast<std::size_t>(*it)] = 1;
        }
      }
      for (std::size_t j = 0; j < next.size() && !over(); ++j) {
        if (!existing[j] && (j == 0 || existing[j - 1])) ++operations;
      }
      return true;
    }
    position.reserve(static_cast<qsizetype>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      position.emplace(MapKey(Derived::keyOf(rows_[i])), static_cast<int>(i));
      if (static_cast<std::size_t>(position.size()) != i + 1) return false;
    }
    for (std::size_t j = 0; j < next.size() && !over(); ++j) {
      const auto it = position.constFind(MapKey(Derived::keyOf(next[j])));
      if (it == position.constEnd()) {
        if (j == 0 || existing[j - 1]) ++operations;
        continue;
      }
      if (target[static_cast<std::size_t>(*it)] >= 0) return false;
      target[static_cast<std::size_t>(*it)] = static_cast<int>(j);
      existing[j] = 1;
    }
    for (std::size_t i = 0; i < rows_.size() && !over(); ++i) {
      if (target[i] < 0 && (i == 0 || target[i - 1] >= 0)) ++operations;
    }
    return true;
  }

  // Walks the longer list beside the shorter one, as a search narrows or
  // widens a list in order, counting the runs of rows the shorter one lacks;
  // each takes a row operation at least. True once they pass the limit, which
  // a large search does within its first rows, long before a hash of either
  // list would be built.
  [[nodiscard]] bool passesLimitInOrder(const std::vector<Row> &next) const {
    const std::vector<Row> &longer = next.size() <= rows_.size() ? rows_ : next;
    const std::vector<Row> &shorter = next.size() <= rows_.size() ? next : rows_;
    int runs = 0;
    bool inRun = false;
    std::size_t j = 0;
    for (std::size_t i = 0; i < longer.size(); ++i) {
      if (j < shorter.size() && Derived::keyOf(longer[i]) == Derived::keyOf(shorter[j])) {
        ++j;
        inRun = false;
      } else if (!inRun) {
        if (++runs > keyed_sync::kMaxRowOperations) return true;
        inRun = true;
      }
    }
    return false;
  }

  [[nodiscard]] bool sameKeys(const std::vector<Row> &next) const {
    if (next.size() != rows_.size()) return false;
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (!(Derived::keyOf(rows_[i]) == Derived::keyOf(next[i]))) return false;
    }
    return true;
  }

  // Rows taken in whole (existing[j] == 2) are left alone.
  void updateInPlace(std::vector<Row> &next, std::size_t from, const std::vector<char> *existing = nullptr) {
    std::vector<char> changed(rows_.size(), 0);
    bool any = false;
    for (std::size_t i = from; i < next.size(); ++i) {
      if (existing && (*existing)[i] == 2) continue;
      if (static_cast<Derived *>(this)->takeRow(rows_[i], std::move(next[i]))) {
        changed[i] = 1;
        any = true;
      }
    }
    if (any) signalRuns(changed);
  }

  template <class V>
  static void moveOne(std::vector<V> &v, int from, int to) {
    if (from < to) {
      std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    } else {
      std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    }
  }
};

}  // namespace solvane
