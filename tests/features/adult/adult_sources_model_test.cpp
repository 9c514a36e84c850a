// The adult page's card list: only the section's sources, changed row by row.
#include "features/adult/adult_screen_controller.h"

#include "domain/graph/adult_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane {
namespace {

// The catalogue id alone decides whether a source belongs to the section; other sources have none
// here.
Source source(std::int64_t id, bool adult, std::int64_t count = 0,
              std::optional<QString> error = std::nullopt) {
  Source s;
  s.id = id;
  s.name = QStringLiteral("List %1").arg(id);
  s.catalogId = adult ? std::optional<QString>(kAdultCatalogId) : std::nullopt;
  s.channelCount = count;
  s.lastError = std::move(error);
  return s;
}

// Reads the ids through the model's public role in row order, so order is compared as well as
// content.
std::vector<std::int64_t> ids(const AdultSourcesModel &m) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < m.rowCount(); ++i)
    out.push_back(m.data(m.index(i), AdultSourcesModel::SourceIdRole).toLongLong());
  return out;
}

TEST(AdultSourcesModel, ChangesRowsByIdWithoutReset) {
  const AppLocalizations &en = AppLocalizations::forLanguage(Language::en);
  AdultSourcesModel model;
  // Checks the model's consistency at its signals and aborts at the first broken rule, so a wrong
  // row range fails even where no expectation looks.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  // Source 2 is filtered out, leaving rows 1 and 3. For 3 the error replaces the count in the
  // line.
  model.showAdultSources({source(1, true, 1500), source(2, false), source(3, true, 0, "http:404")}, {}, en);
  EXPECT_EQ(ids(model), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(model.data(model.index(0), AdultSourcesModel::LineRole).toString(),
            QStringLiteral("1500 channels · tap to refresh"));
  EXPECT_EQ(model.data(model.index(1), AdultSourcesModel::LineRole).toString(),
            QStringLiteral("Couldn't load this link. Tap to try again."));
  EXPECT_TRUE(model.data(model.index(1), AdultSourcesModel::FailedRole).toBool());

  // The first fill inserted rows, so this spy starts again; nothing could be removed from an empty
  // model.
  inserted.clear();
  // 1 is refreshing, 3 deleted, 4 added.
  model.showAdultSources({source(1, true, 1500), source(2, false), source(4, true, 7)}, {1}, en);
  EXPECT_EQ(ids(model), (std::vector<std::int64_t>{1, 4}));
  EXPECT_TRUE(model.data(model.index(0), AdultSourcesModel::RefreshingRole).toBool());
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_GE(changed.count(), 1);
  // This spy is not cleared, so it covers both calls. A reset would make an attached view rebuild
  // its cards.
  EXPECT_EQ(resets.count(), 0);

  changed.clear();
  // Only source 2 is gone, which was never a row, so no row may report a change.
  model.showAdultSources({source(1, true, 1500), source(4, true, 7)}, {1},
                         en);  // nothing of the section changed
  EXPECT_EQ(changed.count(), 0);
}

TEST(AdultSourcesModel, RussianCountLineAndIsolatedNames) {
  AdultSourcesModel model;
  model.showAdultSources({source(5, true, 12)}, {}, AppLocalizations::forLanguage(Language::ru));
  EXPECT_EQ(model.data(model.index(0), AdultSourcesModel::LineRole).toString(),
            QString::fromUtf8("Каналов: 12 · нажмите для обновления"));
  // The name is wrapped in U+2066 and U+2069, a left-to-right isolate and its end, so its
  // direction does not disturb the text around it.
  EXPECT_EQ(model.data(model.index(0), AdultSourcesModel::NameRole).toString(),
            QString(QChar(0x2066)) + QStringLiteral("List 5") + QChar(0x2069));
}

}  // namespace
}  // namespace solvane
