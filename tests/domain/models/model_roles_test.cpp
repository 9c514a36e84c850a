/*
 * Checks that a table of roles reads a row's fields or computed values, and gives the role names
 * that views use.
 */
#include "domain/models/model_roles.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

struct Row {
  QString name;
  qint64 id = 0;
};

enum { NameRole = Qt::UserRole + 1, IdRole, DoubledRole };

// The entries are not in enum order, so a lookup has to go by role and not by position.
const ModelRoles<Row> kRoles{
    {IdRole, "rowId", &Row::id},
    {NameRole, "name", &Row::name, kAlsoDisplay},
    {DoubledRole, "doubled", [](const Row &r) { return r.id * 2; }},
};

TEST(ModelRoles, EachRoleReadsItsValueUnderItsName) {
  const Row row{QStringLiteral("One"), 21};
  const struct {
    int role;
    QVariant value;
  } cases[] = {
      {NameRole, QStringLiteral("One")},
      {Qt::DisplayRole, QStringLiteral("One")},  // the marked role
      {IdRole, qint64{21}},
      {DoubledRole, qint64{42}},
      {Qt::UserRole + 9, QVariant()},  // not in the table
      {Qt::ToolTipRole, QVariant()},
  };
  for (const auto &c : cases) EXPECT_EQ(kRoles.value(row, c.role), c.value) << c.role;
  // Without a row the value is an invalid QVariant.
  EXPECT_EQ(kRoles.value(static_cast<const Row *>(nullptr), NameRole), QVariant());

  const QHash<int, QByteArray> names{{NameRole, "name"}, {IdRole, "rowId"}, {DoubledRole, "doubled"}};
  // The display role is served by value but adds no name here.
  EXPECT_EQ(kRoles.names(), names);
}

}  // namespace
}  // namespace solvane
