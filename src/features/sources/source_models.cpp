#include "features/sources/source_models.h"

#include <algorithm>

namespace solvane {
// ---- cards

SourceCardsModel::SourceCardsModel(QObject *parent) : KeyedListModel(parent) {}

void SourceCardsModel::showSourceCards(const SourcesTabInputs &inputs, const AppLocalizations &l) {
  std::vector<Row> next;
  for (const Source &s : inputs.sources) {
    if (!isSourceCardRow(s)) continue;
    Row r;
    r.id = s.id;
    r.name = s.name;
    r.isFile = s.localPath.has_value();
    r.url = s.url ? *s.url : l.text(QStringLiteral("sourceLocalFile"));
    r.enabled = s.enabled;
    r.refreshing = inputs.refreshing.contains(s.id);
    const auto counts = inputs.linkCounts.find(s.id);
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

QVariant SourceCardsModel::data(const QModelIndex &index, int role) const {
  const Row *r = rowAtIndex(index);
  if (!r) return {};
  switch (role) {
    case SourceIdRole: return QVariant::fromValue(static_cast<qlonglong>(r->id));
    case Qt::DisplayRole:
    case NameRole: return r->name;
    case UrlRole: return r->url;
    case IsFileRole: return r->isFile;
    case EnabledRole: return r->enabled;
    case RefreshingRole: return r->refreshing;
    case StatusRole: return r->status;
    case ErrorRole: return r->error;
    default: return {};
  }
}

QHash<int, QByteArray> SourceCardsModel::roleNames() const {
  return {{SourceIdRole, "sourceId"}, {NameRole, "name"},       {UrlRole, "url"},
          {IsFileRole, "isFile"},     {EnabledRole, "enabled"}, {RefreshingRole, "refreshing"},
          {StatusRole, "status"},     {ErrorRole, "error"}};
}

// ---- library

LibraryModel::LibraryModel(QObject *parent) : KeyedListModel(parent) {}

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
      r.first = i == 0;
      r.last = i + 1 == group.tiles.size();
      next.push_back(std::move(r));
    }
  }
  if (sync(std::move(next))) emit countChanged();
}

bool LibraryModel::containsSource(std::int64_t sourceId) const {
  return std::any_of(rows_.begin(), rows_.end(), [sourceId](const Row &r) { return r.sourceId == sourceId; });
}

QVariant LibraryModel::data(const QModelIndex &index, int role) const {
  const Row *r = rowAtIndex(index);
  if (!r) return {};
  switch (role) {
    case SourceIdRole: return QVariant::fromValue(static_cast<qlonglong>(r->sourceId));
    case EntryIdRole: return r->entryId;
    case Qt::DisplayRole:
    case TitleRole: return r->title;
    case StatusRole: return r->status;
    case StatusErrorRole: return r->statusError;
    case EnabledRole: return r->enabled;
    case RefreshingRole: return r->refreshing;
    case SectionTitleRole: return r->sectionTitle;
    case FirstInSectionRole: return r->first;
    case LastInSectionRole: return r->last;
    default: return {};
  }
}

QHash<int, QByteArray> LibraryModel::roleNames() const {
  return {{SourceIdRole, "sourceId"},
          {EntryIdRole, "entryId"},
          {TitleRole, "title"},
          {StatusRole, "status"},
          {StatusErrorRole, "statusError"},
          {EnabledRole, "enabled"},
          {RefreshingRole, "refreshing"},
          {SectionTitleRole, "sectionTitle"},
          {FirstInSectionRole, "firstInSection"},
          {LastInSectionRole, "lastInSection"}};
}

}  // namespace solvane
