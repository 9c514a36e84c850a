#include "features/channels/groups_model.h"

namespace solvane {

namespace {

QString idOf(const GroupRow &row) {
  switch (row.kind) {
    case GroupRow::Kind::all: return QStringLiteral("*");
    case GroupRow::Kind::adult: return QStringLiteral("!");
    case GroupRow::Kind::group: break;
  }
  return u'=' + row.key;
}

}  // namespace

void GroupsModel::showGroups(std::vector<GroupRow> rows) {
  for (GroupRow &row : rows) row.id = idOf(row);
  if (sync(std::move(rows))) emit countChanged();
}

const GroupRow *GroupsModel::rowAt(int row) const {
  return row < 0 || row >= rowCount() ? nullptr : &rows_[static_cast<std::size_t>(row)];
}

QVariant GroupsModel::data(const QModelIndex &index, int role) const {
  const GroupRow *r = rowAtIndex(index);
  if (!r) return {};
  switch (role) {
    case KeyRole: return r->kind == GroupRow::Kind::group ? QVariant(r->key) : QVariant();
    case Qt::DisplayRole:
    case LabelRole: return r->label;
    case CountRole: return r->count;
    case SelectedRole: return r->selected;
    case AdultRole: return r->kind == GroupRow::Kind::adult;
    default: return {};
  }
}

QHash<int, QByteArray> GroupsModel::roleNames() const {
  return {{KeyRole, "key"},
          {LabelRole, "label"},
          {CountRole, "count"},
          {SelectedRole, "selected"},
          {AdultRole, "adult"}};
}

}  // namespace solvane
