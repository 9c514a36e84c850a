#pragma once

// The channel rows of the home tab for QML: one row (title, its channels,
// the expanded flag) and the list of group rows, kept by group key so a row's
// expanded flag and scroll position survive the updates.

#include "components/channel_grid_model.h"
#include "data/channels/channel_merge.h"
#include "domain/channels/player_channels.h"
#include "domain/models/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace solvane {

class HomeRow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the home screen")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString groupKey READ groupKey CONSTANT)
  // The cards shown: every channel collapsed, the first 120 expanded.
  Q_PROPERTY(solvane::ChannelGridModel *cards READ cards CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool expandable READ expandable NOTIFY changed)
  Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)

 public:
  explicit HomeRow(QString groupKey = {}, QObject *parent = nullptr);

  [[nodiscard]] QString title() const { return title_; }
  [[nodiscard]] QString groupKey() const { return groupKey_; }
  [[nodiscard]] ChannelGridModel *cards() { return &cards_; }
  [[nodiscard]] int count() const { return static_cast<int>(channels_->size()); }
  [[nodiscard]] bool expandable() const;
  [[nodiscard]] bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);

  void setTitleAndChannels(QString title, std::shared_ptr<const MergedChannelList> channels,
                           const ChannelGridModel::Decorations &decorations);
  [[nodiscard]] const std::shared_ptr<const MergedChannelList> &channels() const { return channels_; }

  // The row's channels, the list a card of the row plays in.
  Q_INVOKABLE solvane::PlayerChannels playerChannels() const { return PlayerChannels(channels_); }
  Q_INVOKABLE QVariantMap channelAt(int index) const;

 signals:
  void changed();

 private:
  void showCards();

  QString groupKey_;
  QString title_;
  std::shared_ptr<const MergedChannelList> channels_;
  ChannelGridModel::Decorations decorations_;
  bool expanded_ = false;
  ChannelGridModel cards_;
};

struct HomeGroupRowEntry {
  QString key;
  QPointer<HomeRow> row;
  bool operator==(const HomeGroupRowEntry &) const = default;
};

class HomeGroupRowsModel : public KeyedListModel<HomeGroupRowsModel, HomeGroupRowEntry, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the home screen")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles { RowRole = Qt::UserRole + 1, KeyRole };
  Q_ENUM(Roles)

  using KeyedListModel::KeyedListModel;

  void showGroupRows(std::vector<HomeGroupRowEntry> rows) {
    if (sync(std::move(rows))) emit countChanged();
  }
  [[nodiscard]] HomeRow *rowAt(int row) const;

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  static const QString &keyOf(const HomeGroupRowEntry &row) { return row.key; }

 signals:
  void countChanged();
};

}  // namespace solvane
