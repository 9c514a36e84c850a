/*
 * Turns the group rows into a keyed list for QML: each row first gets an id that is unique across
 * the kinds, the list is synced by that id, and a role table serves the fields.
 */
#include "features/channels/groups_model.h"

#include "domain/models/model_roles.h"

namespace solvane {

namespace {

// The prefix keeps the kinds apart: a group keyed "*" becomes "=*" and can't clash with the "*" of
// the all row.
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
  // The sync goes by keyOf(), which returns the id, so the ids must be there first.
  for (GroupRow &row : rows) row.id = idOf(row);
  if (sync(std::move(rows))) emit countChanged();
}

const GroupRow *GroupsModel::rowAt(int row) const {
  return row < 0 || row >= rowCount() ? nullptr : &rows_[static_cast<std::size_t>(row)];
}

namespace {

const ModelRoles<GroupRow> kGroupsRoles{
    {GroupsModel::KeyRole, "key",
     [](const GroupRow &r) { return r.kind == GroupRow::Kind::group ? QVariant(r.key) : QVariant(); }},
    {GroupsModel::LabelRole, "label", &GroupRow::label, kAlsoDisplay},
    {GroupsModel::CountRole, "count", &GroupRow::count},
    {GroupsModel::SelectedRole, "selected", &GroupRow::selected},
    {GroupsModel::AdultRole, "adult", [](const GroupRow &r) { return r.kind == GroupRow::Kind::adult; }},
};

}  // namespace

QVariant GroupsModel::data(const QModelIndex &index, int role) const {
  return kGroupsRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> GroupsModel::roleNames() const { return kGroupsRoles.names(); }

}  // namespace solvane
