/*
 * Feeds the two list models of the sources tab with hand-made inputs and checks the rows and the
 * signals they give out. Both models take the same SourcesTabInputs: sources without a known
 * catalogue id become cards, those with one become library tiles. Each test shows an input, edits
 * it and shows it again, so the second call proves that the model changes rows in place. A fatal
 * model tester watches every step and stops the run at an inconsistent signal.
 */
#include "features/sources/source_models.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace solvane {
namespace {

Source userSource(std::int64_t id, const char *name) {
  Source s;
  s.id = id;
  s.name = name;
  s.url = QStringLiteral("http://h/") + name;
  s.refreshHours = 24;
  return s;
}

// Uses the id as the name too, so a card for an unknown id can be recognised by it.
Source catalogSource(std::int64_t id, const char *catalogId, bool on = true) {
  Source s;
  s.id = id;
  s.name = catalogId;
  s.catalogId = QString(catalogId);
  s.enabled = on;
  s.refreshHours = 24;
  return s;
}

TEST(SourceCardsModel, UpdatesRowByRowNeverByReset) {
  const AppLocalizations &en = AppLocalizations::forLanguage(Language::en);
  SourceCardsModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

  SourcesTabInputs in;
  in.sources = {userSource(1, "a"), catalogSource(2, "iptvorg-all"), userSource(3, "b"),
                catalogSource(4, "user-adult"), catalogSource(5, "gone-from-catalogue")};
  model.showSourceCards(in, en);
  ASSERT_EQ(model.rowCount(), 3);  // a, b and the row of an unknown catalogue id
  EXPECT_EQ(model.data(model.index(2), SourceCardsModel::NameRole), "gone-from-catalogue");

  in.refreshing = {3};
  // Drops the signals of the first fill, so the count below belongs to the second call alone.
  // Source 3 sits at row 1 because catalogue source 2 takes no card row.
  changes.clear();
  model.showSourceCards(in, en);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(model.data(model.index(1), SourceCardsModel::StatusRole), "Loading...");

  in.sources.erase(in.sources.begin());  // delete a
  // With a gone, position 2 is right behind b, so the cards read b, c, gone-from-catalogue.
  in.sources.insert(in.sources.begin() + 2, userSource(4, "c"));
  model.showSourceCards(in, en);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.data(model.index(0), SourceCardsModel::NameRole), "b");
  EXPECT_EQ(model.data(model.index(1), SourceCardsModel::NameRole), "c");
  EXPECT_EQ(resets.size(), 0);
  EXPECT_EQ(removes.size(), 1);
  // c alone went in at row 1; the other rows stayed.
  ASSERT_FALSE(inserts.empty());
  // The arguments of rowsInserted are parent, first and last row. The spy still holds the inserts
  // of the first fill, so only the latest one is looked at.
  EXPECT_EQ(inserts.back()[1].toInt(), 1);
  EXPECT_EQ(inserts.back()[2].toInt(), 1);

  changes.clear();
  model.showSourceCards(in, en);  // nothing new
  EXPECT_EQ(changes.size(), 0);
}

TEST(LibraryModel, TilesBySectionFollowTheRows) {
  const AppLocalizations &en = AppLocalizations::forLanguage(Language::en);
  LibraryModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

  SourcesTabInputs in;
  in.sources = {catalogSource(1, "iptvorg-all"), catalogSource(2, "freetv-israel", false), userSource(3, "u"),
                catalogSource(4, "iptvorg-country-il")};
  model.showLibrary(in, en);
  ASSERT_EQ(model.rowCount(), 3);
  // Israel section in catalogue order, then the world section.
  EXPECT_EQ(model.data(model.index(0), LibraryModel::SectionTitleRole), "Israel & Hebrew");
  // The input lists this source first, yet its tile comes last: sections set the order, and the
  // user source gets no tile.
  EXPECT_EQ(model.data(model.index(2), LibraryModel::TitleRole), "All iptv-org channels");
  EXPECT_EQ(model.data(model.index(2), LibraryModel::SectionTitleRole), "Everything");
  EXPECT_TRUE(model.data(model.index(0), LibraryModel::FirstInSectionRole).toBool());
  EXPECT_FALSE(model.data(model.index(0), LibraryModel::LastInSectionRole).toBool());
  EXPECT_TRUE(model.data(model.index(1), LibraryModel::LastInSectionRole).toBool());

  in.sources[1].enabled = true;
  // Removes iptvorg-country-il, so the remaining tile of the section must be its first and last at
  // once.
  in.sources.erase(in.sources.begin() + 3);  // Israel section keeps one tile
  model.showLibrary(in, en);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(0), LibraryModel::EntryIdRole), "freetv-israel");
  EXPECT_TRUE(model.data(model.index(0), LibraryModel::EnabledRole).toBool());
  EXPECT_TRUE(model.data(model.index(0), LibraryModel::LastInSectionRole).toBool());
  EXPECT_EQ(resets.size(), 0);
}

}  // namespace
}  // namespace solvane
