/*
 * Turns one SourcesTabInputs snapshot into the rows of two QML lists. Each show method builds its
 * complete next row list, with translated texts and flags, and hands it to the base's sync;
 * countChanged follows only when sync returns true. Views read the stored rows through the role
 * tables, which serve both data() and roleNames(). The contains methods search those same rows, so
 * they answer for what is shown, not for what the inputs hold.
 */
#include "features/sources/source_models.h"

#include "domain/models/model_roles.h"

#include <algorithm>

namespace solvane {
// ---- cards

SourceCardsModel::SourceCardsModel(QObject *parent) : KeyedListModel(parent) {}

void SourceCardsModel::showSourceCards(const SourcesTabInputs &inputs, const AppLocalizations &l) {
  std::vector<Row> next;
  for (const Source &s : inputs.sources) {
    // Rows that fail this test get no card, so contains() is false for their ids even though
    // inputs.sources lists them.
    if (!isSourceCardRow(s)) continue;
    Row r;
    r.id = s.id;
    r.name = s.name;
    r.isFile = s.localPath.has_value();
    // Chosen by the url alone: without one the card shows the translated label in its place.
    r.url = s.url ? *s.url : l.text(QStringLiteral("sourceLocalFile"));
    r.enabled = s.enabled;
    r.refreshing = inputs.refreshing.contains(s.id);
    const auto counts = inputs.linkCounts.find(s.id);
    // A source without an entry in linkCounts passes nullopt, which keeps "no counts" apart from
    // counts that are zero.
    r.status = sourceCardStatus(
        l, s, r.refreshing,
        counts == inputs.linkCounts.end() ? std::nullopt : std::optional<SourceLinkCounts>(*counts));
    r.error = sourceCardError(l, s, r.refreshing);
    next.push_back(std::move(r));
  }
  if (sync(std::move(next))) emit countChanged();
}

bool SourceCardsModel::contains(std::int64_t sourceId) const {
  return std::any_of(rows_.begin(), rows_.end(), [sourceId](const Row &r) { return r.id == sourceId; });
}

namespace {

// One entry ties a role to its QML name and its row field, so a role added to the enum needs an
// entry here too. The id goes through qlonglong because std::int64_t is long on some platforms,
// which QVariant treats as a different type.
const ModelRoles<SourceCardRow> kSourceCardsRoles{
    {SourceCardsModel::SourceIdRole, "sourceId",
     [](const SourceCardRow &r) { return QVariant::fromValue(static_cast<qlonglong>(r.id)); }},
    {SourceCardsModel::NameRole, "name", &SourceCardRow::name, kAlsoDisplay},
    {SourceCardsModel::UrlRole, "url", &SourceCardRow::url},
    {SourceCardsModel::IsFileRole, "isFile", &SourceCardRow::isFile},
    {SourceCardsModel::EnabledRole, "enabled", &SourceCardRow::enabled},
    {SourceCardsModel::RefreshingRole, "refreshing", &SourceCardRow::refreshing},
    {SourceCardsModel::StatusRole, "status", &SourceCardRow::status},
    {SourceCardsModel::ErrorRole, "error", &SourceCardRow::error},
};

}  // namespace

QVariant SourceCardsModel::data(const QModelIndex &index, int role) const {
  return kSourceCardsRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> SourceCardsModel::roleNames() const { return kSourceCardsRoles.names(); }

// ---- library

LibraryModel::LibraryModel(QObject *parent) : KeyedListModel(parent) {}

// Flattens the groups into one list in the order libraryGroups gives; a group without tiles adds
// no row.
void LibraryModel::showLibrary(const SourcesTabInputs &inputs, const AppLocalizations &l) {
  std::vector<Row> next;
  for (const LibraryGroup &group : libraryGroups(inputs.sources)) {
    const QString sectionTitle = catalogSectionTitle(l, group.section);
    for (std::size_t i = 0; i < group.tiles.size(); ++i) {
      const LibraryTile &tile = group.tiles[i];
      Row r;
      r.entryId = tile.entry->id;
      r.sourceId = tile.source.id;
      r.title = catalogTitle(l, *tile.entry);
      r.enabled = tile.source.enabled;
      r.refreshing = inputs.refreshing.contains(tile.source.id);
      const auto counts = inputs.linkCounts.find(tile.source.id);
      const LibraryStatus status = libraryTileStatus(
          l, *tile.entry, tile.source, r.refreshing,
          counts == inputs.linkCounts.end() ? std::nullopt : std::optional<SourceLinkCounts>(*counts));
      r.status = status.text;
      r.statusError = status.error;
      r.sectionTitle = sectionTitle;
      // In a section of three tiles, i = 0 sets first and i = 2 sets last (2 + 1 == 3); a single
      // tile gets both.
      r.first = i == 0;
      r.last = i + 1 == group.tiles.size();
      next.push_back(std::move(r));
    }
  }
  if (sync(std::move(next))) emit countChanged();
}

// Compares source ids although the rows are keyed by entry id, because the tab's actions carry
// source ids.
bool LibraryModel::containsSource(std::int64_t sourceId) const {
  return std::any_of(rows_.begin(), rows_.end(), [sourceId](const Row &r) { return r.sourceId == sourceId; });
}

namespace {

const ModelRoles<LibraryRow> kLibraryRoles{
    {LibraryModel::SourceIdRole, "sourceId",
     [](const LibraryRow &r) { return QVariant::fromValue(static_cast<qlonglong>(r.sourceId)); }},
    {LibraryModel::EntryIdRole, "entryId", &LibraryRow::entryId},
    {LibraryModel::TitleRole, "title", &LibraryRow::title, kAlsoDisplay},
    {LibraryModel::StatusRole, "status", &LibraryRow::status},
    {LibraryModel::StatusErrorRole, "statusError", &LibraryRow::statusError},
    {LibraryModel::EnabledRole, "enabled", &LibraryRow::enabled},
    {LibraryModel::RefreshingRole, "refreshing", &LibraryRow::refreshing},
    {LibraryModel::SectionTitleRole, "sectionTitle", &LibraryRow::sectionTitle},
    {LibraryModel::FirstInSectionRole, "firstInSection", &LibraryRow::first},
    {LibraryModel::LastInSectionRole, "lastInSection", &LibraryRow::last},
};

}  // namespace

QVariant LibraryModel::data(const QModelIndex &index, int role) const {
  return kLibraryRoles.value(rowAtIndex(index), role);
}

QHash<int, QByteArray> LibraryModel::roleNames() const { return kLibraryRoles.names(); }

}  // namespace solvane
