/*
 * Checks how a keyed list model gets from one set of rows to the next, and which signals it sends
 * on the way. A test fills a TestModel, attaches a Mirror and usually a Signals, updates the model
 * and compares the mirror with the rows asked for. Both must be attached after the first fill and
 * before the update: the mirror copies the rows it finds and then follows signals only, and the
 * counts should cover just the update. Qt's model tester runs alongside and aborts when the model
 * breaks the rules of QAbstractItemModel.
 */
#include "domain/models/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <numeric>

namespace solvane {

// The key says which row it is and the text what it shows. Equality covers both, so an equal key
// with another text counts as a changed row.
struct TestRow {
  int key = 0;
  QString text;
  bool operator==(const TestRow &) const = default;
};

// Passes itself to the base class as a template argument, which lets the base call keyOf without a
// virtual function. update only opens sync to the tests.
class TestModel : public KeyedListModel<TestModel, TestRow, int> {
 public:
  using KeyedListModel::KeyedListModel;
  static int keyOf(const TestRow &row) { return row.key; }
  bool update(std::vector<TestRow> rows) { return sync(std::move(rows)); }
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const TestRow &r = rows_[static_cast<std::size_t>(index.row())];
    return QStringLiteral("%1:%2").arg(r.key).arg(r.text);
  }
};

namespace {

// What a view holds: it follows the model only through its signals, so any
// signal that is missing or wrong shows as a difference.
class Mirror {
 public:
  // The connections last as long as the model and their lambdas use this mirror, so the model must
  // send no more signals once the mirror is gone.
  explicit Mirror(TestModel &m) : model_(m) {
    reload();
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
      // Reads the new rows while the signal is being delivered, so the model must already hold
      // them at these positions. Going upwards keeps each insertion at its final index.
      for (int i = first; i <= last; ++i) rows_.insert(rows_.begin() + i, read(i));
    });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
      // Qt's `last` is inclusive and the end of an erase is not, hence the + 1.
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    });
    QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                     [this](const QModelIndex &, int first, int last, const QModelIndex &, int dest) {
                       std::vector<QString> moved(rows_.begin() + first, rows_.begin() + last + 1);
                       rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
                       // Qt counts the destination before the rows are taken out. Moving row 0 of
                       // ten to the end gives dest 10, which is 10 - 1 = 9 once the row is out; a
                       // move towards the front needs no correction.
                       const int at = dest > first ? dest - (last - first + 1) : dest;
                       rows_.insert(rows_.begin() + at, moved.begin(), moved.end());
                     });
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex &a, const QModelIndex &b) {
                       for (int i = a.row(); i <= b.row(); ++i) rows_[static_cast<std::size_t>(i)] = read(i);
                     });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { reload(); });
  }
  [[nodiscard]] const std::vector<QString> &rows() const { return rows_; }

 private:
  QString read(int row) const { return model_.data(model_.index(row), Qt::DisplayRole).toString(); }
  void reload() {
    rows_.clear();
    for (int i = 0; i < model_.rowCount(); ++i) rows_.push_back(read(i));
  }
  TestModel &model_;
  std::vector<QString> rows_;
};

std::vector<TestRow> rowsOf(const std::vector<int> &keys, const QString &text = QStringLiteral("a")) {
  std::vector<TestRow> rows;
  for (int k : keys) rows.push_back({k, text});
  return rows;
}

std::vector<QString> shown(const std::vector<TestRow> &rows) {
  std::vector<QString> out;
  // Must match the format of TestModel::data, since the mirror's rows are compared with these
  // strings.
  for (const TestRow &r : rows) out.push_back(QStringLiteral("%1:%2").arg(r.key).arg(r.text));
  return out;
}

// `to` is left out: range(0, 10) gives 0 to 9.
std::vector<int> range(int from, int to) {
  std::vector<int> v(static_cast<std::size_t>(to - from));
  std::iota(v.begin(), v.end(), from);
  return v;
}

struct Signals {
  explicit Signals(TestModel &m)
      : inserted(&m, &QAbstractItemModel::rowsInserted),
        removed(&m, &QAbstractItemModel::rowsRemoved),
        moved(&m, &QAbstractItemModel::rowsMoved),
        changed(&m, &QAbstractItemModel::dataChanged),
        reset(&m, &QAbstractItemModel::modelReset) {}
  // Counts signals and not rows, so removing a block of 300 rows adds one.
  [[nodiscard]] int structural() const {
    return static_cast<int>(inserted.count() + removed.count() + moved.count());
  }
  QSignalSpy inserted, removed, moved, changed, reset;
};

TEST(KeyedListModel, SmallReshapesBecomeRowOperationsAViewCanFollow) {
  const std::vector<int> base = range(0, 10);
  struct Case {
    const char *what;
    std::vector<int> next;
    int moves;  // the fewest moves for the rows kept
  } cases[] = {
      {"scattered removals", {0, 2, 3, 7, 9}, 0},
      {"insertions at both ends and inside", {20, 0, 1, 21, 22, 2, 3, 4, 5, 6, 7, 8, 9, 23}, 0},
      {"first row to the end", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, 1},
      {"last row to the front", {9, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 1},
      {"two rows swapped", {0, 1, 7, 3, 4, 5, 6, 2, 8, 9}, 2},
      {"reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 9},
      {"removed, inserted and moved at once", {30, 8, 0, 31, 2, 4, 1}, 2},
      {"emptied", {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestModel model;
    // Attached while the model is still empty, so that the first fill is checked as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.update(rowsOf(base));
    Mirror mirror(model);
    Signals spy(model);
    const bool countChanged = model.update(rowsOf(c.next));
    EXPECT_EQ(mirror.rows(), shown(rowsOf(c.next)));
    EXPECT_EQ(spy.reset.count(), 0);
    // The fewest moves are the rows kept less the longest run already in ascending order. With two
    // rows swapped, 0 1 3 4 5 6 8 9 can stay, so 10 - 8 = 2. In the mixed case 8 0 2 4 1 are kept
    // and 0 2 4 can stay, so 5 - 3 = 2.
    EXPECT_EQ(spy.moved.count(), c.moves);
    // update tells whether the number of rows changed, not whether anything did: the reversed list
    // gives false.
    EXPECT_EQ(countChanged, c.next.size() != base.size());
  }
}

TEST(KeyedListModel, SameKeysSignalOnlyTheChangedRuns) {
  TestModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.update(rowsOf(range(0, 10)));
  Mirror mirror(model);
  Signals spy(model);
  std::vector<TestRow> next = rowsOf(range(0, 10));
  for (int i : {2, 3, 7}) next[static_cast<std::size_t>(i)].text = QStringLiteral("b");
  model.update(next);
  EXPECT_EQ(mirror.rows(), shown(next));
  EXPECT_EQ(spy.structural() + spy.reset.count(), 0);
  // The lines below index into the spy, so a wrong count has to stop the test here.
  ASSERT_EQ(spy.changed.count(), 2);  // rows 2-3 and row 7
  EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 2);
  EXPECT_EQ(spy.changed[0][1].toModelIndex().row(), 3);
  EXPECT_EQ(spy.changed[1][0].toModelIndex().row(), 7);

  spy.changed.clear();
  // The same rows once more: equal rows must send nothing.
  model.update(next);
  EXPECT_EQ(spy.changed.count(), 0);
}

TEST(KeyedListModel, LargeReshapeIsOneResetAndMovesStayFew) {
  struct Case {
    const char *what;
    std::vector<int> next;
    bool reset;
    // Cases start from 1000 rows unless they name others. The fifth starts empty and is filled by
    // the loop below.
    std::vector<int> from = range(0, 1000);
  } cases[] = {
      {"every second row kept", {}, true},
      {"one row moved far", {}, false},
      {"a block kept", range(300, 700), false},
      {"filled from empty", range(0, 1000), false, {}},
      {"every second row back", range(0, 1000), true, {}},
      {"every second row kept, a block moved", {}, true},
  };
  for (int k = 0; k < 1000; k += 2) {
    cases[0].next.push_back(k);
    cases[4].from.push_back(k);
    // Swaps the two ends of the even keys: 0 to 98 become 901 to 999, and 902 to 998 become 2 to
    // 98. The new keys all exist in the old list, so this is a removal of scattered rows and a
    // move together.
    cases[5].next.push_back(k < 100 ? k + 901 : k > 900 ? k - 900 : k);
  }
  cases[1].next = range(1, 1000);
  // Row 799 holds key 800 at this point, so key 0 lands between 800 and 801.
  cases[1].next.insert(cases[1].next.begin() + 800, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.update(rowsOf(c.from));
    Mirror mirror(model);
    Signals spy(model);
    model.update(rowsOf(c.next));
    EXPECT_EQ(mirror.rows(), shown(rowsOf(c.next)));
    EXPECT_EQ(spy.reset.count(), c.reset ? 1 : 0);
    // Two signals are enough for the cases without a reset: keeping 300 to 699 removes one block
    // at each end. With a reset there must be no row signals at all, so a view never gets both.
    EXPECT_LE(spy.structural(), c.reset ? 0 : 2);
  }
}

TEST(KeyedListModel, RepeatedKeysFallBackToAReset) {
  TestModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.update(rowsOf({1, 2, 3}));
  Mirror mirror(model);
  // Key 2 now stands for two rows, so a key no longer points to a single row. The mirror must
  // still end up with both.
  model.update(rowsOf({1, 2, 2, 3}));
  EXPECT_EQ(mirror.rows(), shown(rowsOf({1, 2, 2, 3})));
}

}  // namespace
}  // namespace solvane
