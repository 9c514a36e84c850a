/*
 * Keeps the home tab's channel rows and exposes the group rows to QML. A row holds its full
 * channel list and passes either that or a shortened copy to its card model, whenever the channels
 * or the expanded flag change.
 */
#include "features/home/home_rows.h"

#include "domain/channels/channel_variant.h"
#include "domain/home/home_model.h"
#include "domain/models/model_roles.h"

namespace solvane {

HomeRow::HomeRow(QString groupKey, QObject *parent)
    : QObject(parent),
      groupKey_(std::move(groupKey)),
      channels_(std::make_shared<const MergedChannelList>()) {}

bool HomeRow::expandable() const { return count() >= kHomeExpandableRow; }

void HomeRow::setExpanded(bool expanded) {
  // Returning early on an unchanged value avoids refilling the cards and a needless changed()
  // signal.
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  showCards();
  emit changed();
}

void HomeRow::setTitleAndChannels(QString title, std::shared_ptr<const MergedChannelList> channels,
                                  const ChannelGridModel::Decorations &decorations) {
  title_ = std::move(title);
  // A null list becomes an empty one, since count() and showCards() dereference channels_
  // unchecked.
  channels_ = channels ? std::move(channels) : std::make_shared<const MergedChannelList>();
  decorations_ = decorations;
  // A row that has become too short to expand collapses here, before showCards() reads the flag.
  if (!expandable()) expanded_ = false;
  showCards();
  emit changed();
}

void HomeRow::showCards() {
  // Only the cards are cut: with 300 channels an expanded row shows 120, while count() stays 300.
  if (expanded_ && channels_->size() > static_cast<std::size_t>(kHomeMaxExpanded)) {
    cards_.showChannels(
        std::make_shared<const MergedChannelList>(channels_->begin(), channels_->begin() + kHomeMaxExpanded),
        decorations_);
  } else {
    cards_.showChannels(channels_, decorations_);
  }
}

QVariantMap HomeRow::channelAt(int index) const {
  // Cards are a prefix of channels_, so a card's index is also valid in the full list.
  if (index < 0 || index >= count()) return {};
  return channelToVariant((*channels_)[static_cast<std::size_t>(index)]);
}

HomeRow *HomeGroupRowsModel::rowAt(int row) const {
  // Null for a row out of range, and also when the HomeRow itself has been destroyed, as QPointer
  // clears itself.
  return row < 0 || row >= rowCount() ? nullptr : rows_[static_cast<std::size_t>(row)].row.data();
}

namespace {

const ModelRoles<HomeGroupRowEntry> kGroupRowRoles{
    {HomeGroupRowsModel::RowRole, "row",
     [](const HomeGroupRowEntry &r) { return QVariant::fromValue(static_cast<QObject *>(r.row.data())); }},
    {HomeGroupRowsModel::KeyRole, "groupKey", &HomeGroupRowEntry::key},
};

}  // namespace

QVariant HomeGroupRowsModel::data(const QModelIndex &index, int role) const {
  return kGroupRowRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> HomeGroupRowsModel::roleNames() const { return kGroupRowRoles.names(); }

}  // namespace solvane
