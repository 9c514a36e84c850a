#pragma once

// The cards of the channel grid, updated by channel key (see
// KeyedListModel), so a health publication keeps the grid's scroll position
// and focus. A card's decorations (lock mark, current programme) are worked
// out only for the rows a view has asked for, and only those are worked out
// again at an update.

#include "data/channels/channel_merge.h"
#include "domain/models/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

template <class Row>
class ModelRoles;

// "4K" from 2000, "FHD" from 1000, "HD" from 700, "SD" from 1; else none.
[[nodiscard]] QString qualityBadge(std::optional<std::int64_t> bestHeight);

struct ChannelGridRow {
  struct Decoration {
    bool marked = false;
    QString programme;
    bool operator==(const Decoration &) const = default;
  };
  MergedChannelPtr channel;
  // Present once a view has read a decoration of this row (a pointer: most
  // rows of a large list are never shown).
  mutable std::unique_ptr<Decoration> decoration;
};

class ChannelGridModel : public KeyedListModel<ChannelGridModel, ChannelGridRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the channels screen")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    KeyRole = Qt::UserRole + 1,
    NameRole,
    LogoRole,       // "" when none
    BadgeRole,      // "" when none
    MarkedRole,     // the parental lock badge
    SlowRole,       // the best link is slow
    ProgrammeRole,  // the current programme's title, "" when none
    // Then one role per channel column (data/db/channel_columns.h) of the
    // best link's row, named "row" and the field ("rowTvgId"); null when
    // absent. A card reads a column there without a role of its own.
    FirstColumnRole,
  };
  Q_ENUM(Roles)

  // What a card shows beyond the channel itself.
  struct Decorations {
    std::function<bool(const MergedChannel &)> isMarked;
    std::function<QString(const MergedChannel &)> currentProgramme;
  };

  explicit ChannelGridModel(QObject *parent = nullptr);

  void showChannels(const std::shared_ptr<const MergedChannelList> &channels, const Decorations &decorations);

  [[nodiscard]] MergedChannelPtr channelAt(int row) const;
  [[nodiscard]] const std::shared_ptr<const MergedChannelList> &channels() const { return list_; }

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  static const QString &keyOf(const ChannelGridRow &row) { return row.channel->key; }
  bool takeRow(ChannelGridRow &current, ChannelGridRow &&next);

 signals:
  void countChanged();

 private:
  // A row as the role table reads it.
  struct Cell {
    const ChannelGridModel &model;
    const ChannelGridRow &row;
  };
  static const ModelRoles<Cell> kRoles;

  [[nodiscard]] ChannelGridRow::Decoration decorate(const MergedChannel &channel) const;
  // The row's decoration, worked out at its first read.
  [[nodiscard]] const ChannelGridRow::Decoration &decorationOf(const ChannelGridRow &row) const;
  void forgetDecorations();

  std::shared_ptr<const MergedChannelList> list_;
  Decorations decorations_;
  mutable std::size_t decorated_ = 0;  // rows with a decoration, gone ones included
};

}  // namespace solvane
