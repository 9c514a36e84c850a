/*
 * Presents a list of merged channels as keyed rows and works out their decorations lazily.
 * showChannels stores the new list and decoration functions first, then passes fresh rows to the
 * base class's sync; takeRow merges a new row into a kept one and tells whether its display
 * changed. A decoration is computed when data first reads it and stays in its row, so later
 * updates recompute just those. decorated_ counts these computations, and showChannels uses it to
 * drop all decorations once too many have gathered.
 */
#include "components/channel_grid_model.h"

#include "domain/models/model_roles.h"

#include <QHash>

#include <algorithm>
#include <cctype>
#include <type_traits>

namespace solvane {

namespace {

// More decorated rows than a view shows at once means the user has scrolled
// far: the marks are dropped and the view reads the shown ones again.
constexpr std::size_t kMaxDecorated = 2000;

// Reads the first link, which is the best one, so a channel must have at least one link.
bool slowOf(const MergedChannel &c) { return c.links.front().status() == HealthStatus::slow; }

// The same probe records in the same order: the badge and the slow mark
// follow. A refresh that leaves the health map alone gives every new channel
// the very records of the old one, so no record is read.
bool sameHealth(const MergedChannel &a, const MergedChannel &b) {
  // With both end iterators given, lists of different lengths compare unequal instead of being
  // read past the end.
  return std::equal(a.links.begin(), a.links.end(), b.links.begin(), b.links.end(),
                    [](const StreamLink &x, const StreamLink &y) { return x.health == y.health; });
}

// The row's column `column`, in the table's order.
QVariant columnOf(const Channel &row, int column) {
  QVariant out;
  int at = 0;
  Channel::fields(row, [&](const char *, const char *, const auto &v) {
    // Counts the visited fields and skips all but the wanted one, since the visit cannot be
    // stopped early.
    if (at++ != column) return;
    using V = std::remove_cvref_t<decltype(v)>;
    if constexpr (std::is_same_v<V, std::int64_t>) {
      out = QVariant::fromValue(qlonglong(v));
    } else if constexpr (std::is_same_v<V, std::optional<std::int64_t>>) {
      // An absent value leaves the result an invalid QVariant.
      if (v) out = QVariant::fromValue(qlonglong(*v));
    } else if constexpr (std::is_same_v<V, OptText>) {
      if (v) out = *v;
    } else {
      if (const auto text = v.row.packedText(v.field)) out = text->toString();
    }
  });
  return out;
}

bool sameDisplay(const MergedChannel &a, const MergedChannel &b) {
  if (a.name != b.name || a.logo != b.logo) return false;
  // Differing records matter only if they alter what is drawn: a best height going from 1080 to
  // 1440 keeps the badge FHD, so with the same slow mark the row counts as unchanged.
  return sameHealth(a, b) ||
         (qualityBadge(a.bestHeight()) == qualityBadge(b.bestHeight()) && slowOf(a) == slowOf(b));
}

}  // namespace

QString qualityBadge(std::optional<std::int64_t> h) {
  if (!h || *h < 1) return {};
  if (*h >= 2000) return QStringLiteral("4K");
  if (*h >= 1000) return QStringLiteral("FHD");
  if (*h >= 700) return QStringLiteral("HD");
  return QStringLiteral("SD");
}

ChannelGridModel::ChannelGridModel(QObject *parent)
    : KeyedListModel(parent), list_(std::make_shared<const MergedChannelList>()) {}

ChannelGridRow::Decoration ChannelGridModel::decorate(const MergedChannel &channel) const {
  ChannelGridRow::Decoration d;
  // Either function may be unset, and calling an empty std::function would throw.
  d.marked = decorations_.isMarked ? decorations_.isMarked(channel) : false;
  if (decorations_.currentProgramme) d.programme = decorations_.currentProgramme(channel);
  return d;
}

bool ChannelGridModel::takeRow(ChannelGridRow &current, ChannelGridRow &&next) {
  // Compared before the move below replaces the old channel. A shared pointer to the same channel
  // skips the comparison.
  bool changed = current.channel != next.channel && !sameDisplay(*current.channel, *next.channel);
  current.channel = std::move(next.channel);
  // A row without a decoration has not had one read, so there is nothing to refresh or report.
  if (current.decoration) {
    ChannelGridRow::Decoration fresh = decorate(*current.channel);
    changed = changed || fresh != *current.decoration;
    *current.decoration = std::move(fresh);
  }
  return changed;
}

void ChannelGridModel::forgetDecorations() {
  for (const ChannelGridRow &row : rows_) row.decoration.reset();
  decorated_ = 0;
}

void ChannelGridModel::showChannels(const std::shared_ptr<const MergedChannelList> &channels,
                                    const Decorations &decorations) {
  // Set before sync, because takeRow calls decorate with these functions.
  decorations_ = decorations;
  // Held until the rows have taken the new channels, so the rows are not the
  // last owners of the old ones: the list frees them off this thread.
  const std::shared_ptr<const MergedChannelList> previous = std::move(list_);
  // A null list becomes an empty one, so list_ can be dereferenced without a check.
  list_ = channels ? channels : std::make_shared<const MergedChannelList>();
  bool forgotten = false;
  if (decorated_ > kMaxDecorated) {
    // The counter still includes rows that have since gone, so the live ones are counted before
    // anything is dropped. With 2100 counted and 300 of them gone, 1800 remain and the decorations
    // are kept.
    decorated_ = static_cast<std::size_t>(std::count_if(
        rows_.begin(), rows_.end(), [](const ChannelGridRow &r) { return r.decoration != nullptr; }));
    if (decorated_ > kMaxDecorated) {
      forgetDecorations();
      forgotten = true;
    }
  }
  std::vector<ChannelGridRow> next;
  next.reserve(list_->size());
  for (const MergedChannelPtr &c : *list_) next.push_back(ChannelGridRow{c, nullptr});
  const bool countChanged = sync(std::move(next));
  // takeRow cannot notice a changed decoration on a row whose old one was dropped, so both roles
  // are announced for all rows. This follows sync so that the indexes fit the new list.
  if (forgotten && !rows_.empty()) {
    emit dataChanged(index(0), index(rowCount() - 1), {MarkedRole, ProgrammeRole});
  }
  // The local variable hides the signal of the same name, hence the this->.
  if (countChanged) emit this->countChanged();
}

MergedChannelPtr ChannelGridModel::channelAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return rows_[static_cast<std::size_t>(row)].channel;
}

const ChannelGridRow::Decoration &ChannelGridModel::decorationOf(const ChannelGridRow &row) const {
  // Runs inside the const data call, which is why the decoration and its counter are mutable.
  // Reading either the mark or the programme works out both.
  if (!row.decoration) {
    row.decoration = std::make_unique<ChannelGridRow::Decoration>(decorate(*row.channel));
    ++decorated_;
  }
  return *row.decoration;
}

const ModelRoles<ChannelGridModel::Cell> ChannelGridModel::kRoles{
    {KeyRole, "key", [](const Cell &c) { return c.row.channel->key; }},
    {NameRole, "name", [](const Cell &c) { return c.row.channel->name; }, kAlsoDisplay},
    {LogoRole, "logo", [](const Cell &c) { return c.row.channel->logo.value_or(QString()); }},
    {BadgeRole, "badge", [](const Cell &c) { return qualityBadge(c.row.channel->bestHeight()); }},
    {MarkedRole, "marked", [](const Cell &c) { return c.model.decorationOf(c.row).marked; }},
    {SlowRole, "slow", [](const Cell &c) { return slowOf(*c.row.channel); }},
    {ProgrammeRole, "programme", [](const Cell &c) { return c.model.decorationOf(c.row).programme; }},
};

QVariant ChannelGridModel::data(const QModelIndex &index, int role) const {
  const ChannelGridRow *r = rowAtIndex(index);
  if (!r) return {};
  // Column roles are consecutive: FirstColumnRole + 2 reads column 2 of the best link's row.
  if (role >= FirstColumnRole && role < FirstColumnRole + channelcolumns::kCount)
    return columnOf(*r->channel->links.front().channel, role - FirstColumnRole);
  return kRoles.value(Cell{*this, *r}, role);
}

QHash<int, QByteArray> ChannelGridModel::roleNames() const {
  QHash<int, QByteArray> names = kRoles.names();
  for (int i = 0; i < channelcolumns::kCount; ++i) {
    QByteArray field(channelcolumns::kColumns[i].field);
    // Raises the first letter, so "tvgId" becomes "rowTvgId". The cast is needed because toupper
    // is undefined for negative char values.
    field[0] = char(std::toupper(static_cast<unsigned char>(field[0])));
    names.insert(FirstColumnRole + i, "row" + field);
  }
  return names;
}

}  // namespace solvane
