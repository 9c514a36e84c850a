#pragma once

// The roles of a list model in one table: each role's number, its name in
// QML and how it reads a row, so data() and roleNames() follow one list.
//
//   const ModelRoles<GroupRow> kGroupRoles{
//       {GroupsModel::LabelRole, "label", &GroupRow::label, kAlsoDisplay},
//       {GroupsModel::CountRole, "count", [](const GroupRow &r) { return r.count; }},
//   };
//   QVariant GroupsModel::data(const QModelIndex &i, int role) const {
//     return kGroupRoles.value(rowAtIndex(i), role);
//   }
//   QHash<int, QByteArray> GroupsModel::roleNames() const { return kGroupRoles.names(); }

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <vector>

namespace solvane {

// Marks the role that also answers Qt::DisplayRole.
inline constexpr bool kAlsoDisplay = true;

template <class Row>
class ModelRoles {
 public:
  struct Role {
    int id;
    const char *name;
    std::function<QVariant(const Row &)> read;
    bool alsoDisplay = false;
  };

  ModelRoles(std::initializer_list<Role> roles) : roles_(roles) {
    for (const Role &r : roles_) names_.insert(r.id, r.name);
  }

  // The value of `role` for `row`; null for a role not in the table.
  [[nodiscard]] QVariant value(const Row &row, int role) const {
    for (const Role &r : roles_) {
      if (r.id == role || (r.alsoDisplay && role == Qt::DisplayRole)) return r.read(row);
    }
    return {};
  }
  // Null when there is no row (an index not of the list).
  [[nodiscard]] QVariant value(const Row *row, int role) const {
    return row ? value(*row, role) : QVariant();
  }

  [[nodiscard]] const QHash<int, QByteArray> &names() const { return names_; }

 private:
  std::vector<Role> roles_;
  QHash<int, QByteArray> names_;
};

}  // namespace solvane
