#pragma once

// The cards of the channel grid, updated by channel key (remove, move,
// insert, dataChanged), never by reset, so a health publication keeps the
// grid's scroll position and focus.

#include "data/channels/channel_merge.h"

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace solvane {

// "4K" from 2000, "FHD" from 1000, "HD" from 700, "SD" from 1; else none.
[[nodiscard]] QString qualityBadge(std::optional<std::int64_t> bestHeight);

class ChannelGridModel : public QAbstractListModel {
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
  };
  Q_ENUM(Roles)

  // What a card shows beyond the channel itself.
  struct Decorations {
    std::function<bool(const MergedChannel &)> isMarked;
    std::function<QString(const MergedChannel &)> currentProgramme;
  };

  explicit ChannelGridModel(QObject *parent = nullptr);

  void update(const std::shared_ptr<const MergedChannelList> &channels, const Decorations &decorations);

  [[nodiscard]] MergedChannelPtr channelAt(int row) const;
  [[nodiscard]] const std::shared_ptr<const MergedChannelList> &channels() const { return list_; }

  [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 public:
  struct Row {
    QString key, name, logo, badge, programme;
    bool marked = false, slow = false;
    MergedChannelPtr channel;
    [[nodiscard]] bool sameDisplay(const Row &o) const {
      return name == o.name && logo == o.logo && badge == o.badge && programme == o.programme &&
             marked == o.marked && slow == o.slow;
    }
  };

 private:
  std::vector<Row> rows_;
  std::shared_ptr<const MergedChannelList> list_;
};

}  // namespace solvane
