/*
 * Turns a merged channel list into rows and brings the existing rows to the new list in two
 * passes. The first removes rows whose key is gone; the second walks the new list from the front
 * and at each position refreshes, moves or inserts, so rows before the current position already
 * match. Each change to the row order sits between its begin and end calls, which views need to
 * keep their indexes right.
 */
#include "features/channels/channel_grid_model.h"

#include <QHash>

namespace solvane {

// Steps are tested from the highest down, so a height takes the first one it reaches: 1080 misses
// 2000 but passes 1000 and gives "FHD", 576 falls through to "SD".
QString qualityBadge(std::optional<std::int64_t> h) {
  if (!h || *h < 1) return {};
  if (*h >= 2000) return QStringLiteral("4K");
  if (*h >= 1000) return QStringLiteral("FHD");
  if (*h >= 700) return QStringLiteral("HD");
  return QStringLiteral("SD");
}

ChannelGridModel::ChannelGridModel(QObject *parent) : QAbstractListModel(parent) {}

namespace {

// The channel must have at least one link, as the first decides `slow`. A decoration left unset
// gives an unmarked card or no programme.
ChannelGridModel::Row rowFor(const MergedChannelPtr &c, const ChannelGridModel::Decorations &d) {
  ChannelGridModel::Row row;
  row.key = c->key;
  row.name = c->name;
  row.logo = c->logo.value_or(QString());
  row.badge = qualityBadge(c->bestHeight());
  row.slow = c->links.front().status() == HealthStatus::slow;
  row.marked = d.isMarked ? d.isMarked(*c) : false;
  row.programme = d.currentProgramme ? d.currentProgramme(*c) : QString();
  row.channel = c;
  return row;
}

}  // namespace

void ChannelGridModel::update(const std::shared_ptr<const MergedChannelList> &channels,
                              const Decorations &decorations) {
  const int before = static_cast<int>(rows_.size());
  // Stored before any row signal, so a slot that calls channels() during the update gets the new
  // list. Null becomes an empty list.
  list_ = channels ? channels : std::make_shared<const MergedChannelList>();
  const MergedChannelList &next = *list_;

  QSet<QString> nextKeys;
  nextKeys.reserve(static_cast<qsizetype>(next.size()));
  for (const auto &c : next) nextKeys.insert(c->key);

  // Rows that go, in contiguous ranges from the end.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
    if (nextKeys.contains(rows_[i].key)) {
      --i;
      continue;
    }
    // Widens the range downwards so neighbours go in one removal: with rows A B C D and a new list
    // A D, rows 1 to 2 go together. Working from the end leaves the lower indexes valid.
    int first = i;
    while (first > 0 && !nextKeys.contains(rows_[first - 1].key)) --first;
    beginRemoveRows({}, first, i);
    rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
    endRemoveRows();
    i = first - 1;
  }

  QSet<QString> present;
  present.reserve(static_cast<qsizetype>(rows_.size()));
  for (const Row &r : rows_) present.insert(r.key);

  const int n = static_cast<int>(next.size());
  for (int i = 0; i < n;) {
    const QString &key = next[i]->key;
    if (i < static_cast<int>(rows_.size()) && rows_[i].key == key) {
      Row fresh = rowFor(next[i], decorations);
      const bool changed = !fresh.sameDisplay(rows_[i]);
      // Replaced even when the card looks the same, so channelAt() gives the new channel object;
      // only a visible difference is signalled.
      rows_[i] = std::move(fresh);
      if (changed) emit dataChanged(index(i), index(i));
      ++i;
      continue;
    }
    if (present.contains(key)) {
      // Rows before i are settled, so the row with this key lies further down. With rows A B C and
      // a new list C A B, C moves from 2 to 0 and A and B then match without a move.
      int from = i + 1;
      while (rows_[from].key != key) ++from;
      beginMoveRows({}, from, from, {}, i);
      Row moved = std::move(rows_[from]);
      rows_.erase(rows_.begin() + from);
      rows_.insert(rows_.begin() + i, std::move(moved));
      endMoveRows();
      continue;  // compared on the next pass
    }
    int last = i;
    while (last + 1 < n && !present.contains(next[last + 1]->key)) ++last;
    // Built before beginInsertRows(), so the decoration callbacks run outside the insertion.
    std::vector<Row> added;
    added.reserve(static_cast<std::size_t>(last - i + 1));
    for (int k = i; k <= last; ++k) added.push_back(rowFor(next[k], decorations));
    beginInsertRows({}, i, last);
    rows_.insert(rows_.begin() + i, std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    endInsertRows();
    for (int k = i; k <= last; ++k) present.insert(next[k]->key);
    i = last + 1;
  }
  // Compares sizes only: swapping one channel for another changes rows but not the count.
  if (static_cast<int>(rows_.size()) != before) emit countChanged();
}

MergedChannelPtr ChannelGridModel::channelAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[row].channel;
}

int ChannelGridModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChannelGridModel::data(const QModelIndex &index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row &r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KeyRole: return r.key;
    case Qt::DisplayRole:
    case NameRole: return r.name;
    case LogoRole: return r.logo;
    case BadgeRole: return r.badge;
    case MarkedRole: return r.marked;
    case SlowRole: return r.slow;
    case ProgrammeRole: return r.programme;
    default: return {};
  }
}

QHash<int, QByteArray> ChannelGridModel::roleNames() const {
  return {{KeyRole, "key"},     {NameRole, "name"},     {LogoRole, "logo"},     {BadgeRole, "badge"},
          {MarkedRole, "marked"}, {SlowRole, "slow"}, {ProgrammeRole, "programme"}};
}

}  // namespace solvane
