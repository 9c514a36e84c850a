#pragma once

// The group chips and the side list of the channels tab: "All" first, the
// groups of the current mode, then the adult entry when it is offered.
// Updated by group key (see KeyedListModel).

#include "domain/models/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <optional>
#include <vector>

namespace solvane {

struct GroupRow {
  enum class Kind { all, group, adult };
  Kind kind = Kind::group;
  QString key;  // the group key; empty for "All" and the adult entry
  QString label;
  int count = 0;
  bool selected = false;
  // Unique across the kinds (a group key may be any text, the empty one
  // too); set by GroupsModel::showGroups.
  QString id;
  bool operator==(const GroupRow &) const = default;
};

class GroupsModel : public KeyedListModel<GroupsModel, GroupRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the channels screen")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    KeyRole = Qt::UserRole + 1,  // null for "All" and the adult entry
    LabelRole,
    CountRole,
    SelectedRole,
    AdultRole,
  };
  Q_ENUM(Roles)

  using KeyedListModel::KeyedListModel;

  void showGroups(std::vector<GroupRow> rows);
  [[nodiscard]] const GroupRow *rowAt(int row) const;

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  static const QString &keyOf(const GroupRow &row) { return row.id; }

 signals:
  void countChanged();
};

}  // namespace solvane
