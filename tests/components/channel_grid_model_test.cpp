/*
 * Feeds the model one channel list after another through showChannels() and watches its signals:
 * rows keep their identity by key, a changed row signals dataChanged, and the list changes tried
 * here need no reset. The fixture starts with the five channels A to E, and a model tester checks
 * the consistency of the row signals on each update. Marks and programme texts come from
 * callbacks, which the model asks only for rows that have been read.
 */
#include "components/channel_grid_model.h"

#include "domain/channels/channel_test_data.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane {
namespace {

using testdata::channelOfRows;

// Works on a copy, so the channel in the fixture's list keeps its old state for comparison. The
// channel needs at least one link, as front() of an empty list is undefined.
MergedChannelPtr withHealth(const MergedChannelPtr &c, const char *status, std::int64_t height) {
  auto copy = std::make_shared<MergedChannel>(*c);
  auto health = std::make_shared<StreamHealthData>();
  health->status = QString::fromLatin1(status);
  health->height = height;
  copy->links.front().health = health;
  return copy;
}

QStringList keysOf(const ChannelGridModel &m) {
  QStringList keys;
  for (int i = 0; i < m.rowCount(); ++i) keys << m.data(m.index(i), ChannelGridModel::KeyRole).toString();
  return keys;
}

std::shared_ptr<const MergedChannelList> listOf(std::vector<MergedChannelPtr> v) {
  return std::make_shared<const MergedChannelList>(std::move(v));
}

TEST(ChannelGridModel, QualityBadges) {
  struct Case {
    std::optional<std::int64_t> height;
    const char *badge;
  } cases[] = {{std::nullopt, ""}, {0, ""},       {1, "SD"},     {576, "SD"},
               {720, "HD"},        {1080, "FHD"}, {1999, "FHD"}, {2160, "4K"}};
  // No height and 0 both give no badge, while 1 is already SD. 1999 is still FHD, so the step to
  // 4K lies above it and not above 2160.
  for (const Case &c : cases) EXPECT_EQ(qualityBadge(c.height), QString(c.badge));
}

class GridModelTest : public ::testing::Test {
 protected:
  ChannelGridModel model;
  // Declared after the model, so it is built after it and destroyed before it. Fatal mode aborts
  // the run at the first broken model rule.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  ChannelGridModel::Decorations decorations;
  std::vector<MergedChannelPtr> base;

  void SetUp() override {
    for (const char *name : {"A", "B", "C", "D", "E"}) base.push_back(channelOfRows({{.name = name}}));
    model.showChannels(listOf(base), decorations);
  }
};

TEST_F(GridModelTest, HealthPublicationSignalsOnlyChangedRows) {
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  // New objects for every channel (a new merge), one of them now slow in HD.
  std::vector<MergedChannelPtr> next;
  // Equal content at new addresses: comparing pointers would signal all five rows.
  for (const auto &c : base) next.push_back(std::make_shared<MergedChannel>(*c));
  next[2] = withHealth(base[2], "slow", 720);
  model.showChannels(listOf(next), decorations);

  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
  // The counts cannot be negative, so a sum of 0 means that none of the four signals came.
  EXPECT_EQ(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
  EXPECT_EQ(model.data(model.index(2), ChannelGridModel::BadgeRole).toString(), "HD");
  EXPECT_TRUE(model.data(model.index(2), ChannelGridModel::SlowRole).toBool());
  // The row hands out the channel object of the latest list, not the one it replaced.
  EXPECT_EQ(model.channelAt(2), next[2]);
}

TEST_F(GridModelTest, KeyedRemoveInsertMove) {
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy count(&model, &ChannelGridModel::countChanged);
  const auto x = channelOfRows({{.name = "X"}});
  const auto y = channelOfRows({{.name = "Y"}});
  struct Case {
    std::vector<MergedChannelPtr> next;
  } cases[] = {
      {{base[0], base[2], base[4]}},
      {{x, y, base[0], base[2], base[4]}},
      {{base[4], y, base[0], x, base[2]}},
      {{}},
      {base},
  };
  // Each list is applied on top of the one before: two rows go, two come in at the front, the five
  // are reordered, all go, and the first five return.
  for (const Case &c : cases) {
    model.showChannels(listOf(c.next), decorations);
    QStringList expected;
    for (const auto &ch : c.next) expected << ch->key;
    EXPECT_EQ(keysOf(model), expected);
  }
  EXPECT_EQ(reset.count(), 0);
  // The row counts run 5, 3, 5, 5, 0, 5, which makes four changes.
  EXPECT_EQ(count.count(), 4);  // the reorder keeps the count
}

TEST_F(GridModelTest, DecorationsAreWorkedOutForShownRowsOnly) {
  int asked = 0;
  decorations.isMarked = [&](const MergedChannel &c) {
    ++asked;
    return c.name == "B" || c.name == "D";
  };
  decorations.currentProgramme = [](const MergedChannel &c) {
    return c.name == "D" ? QStringLiteral("Evening news") : QString();
  };
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.showChannels(listOf(base), decorations);
  EXPECT_EQ(changed.count(), 0);  // no row has been shown since the tester looked
  // These three reads make rows 1, 3 and 4 count as shown for the update that follows.
  EXPECT_TRUE(model.data(model.index(1), ChannelGridModel::MarkedRole).toBool());
  EXPECT_EQ(model.data(model.index(3), ChannelGridModel::ProgrammeRole).toString(), "Evening news");
  EXPECT_FALSE(model.data(model.index(4), ChannelGridModel::MarkedRole).toBool());

  // The next update works out the shown rows again and signals the one whose
  // mark went.
  asked = 0;
  decorations.isMarked = [&](const MergedChannel &c) {
    ++asked;
    return c.name == "D";
  };
  model.showChannels(listOf(base), decorations);
  // Channel B in row 1 loses its mark. Row 3 stays marked and row 4 unmarked, so neither signals.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
  EXPECT_FALSE(model.data(model.index(1), ChannelGridModel::MarkedRole).toBool());
  // The read of row 1 just above adds no fourth call: it is answered from the value worked out
  // during the update.
  EXPECT_EQ(asked, 3);  // rows 1, 3 and 4, the ones read
}

}  // namespace
}  // namespace solvane
