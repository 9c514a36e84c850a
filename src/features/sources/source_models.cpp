#include "features/sources/source_models.h"

#include <unordered_set>

namespace solvane {
namespace {

// Brings `rows` to `next` by removals, insertions and changes, keeping the
// rows of keys present in both. Both lists hold their keys in the same
// relative order (ascending source id; section then catalogue order).
template <class Row, class Key, class Model>
void syncRows(Model &model, std::vector<Row> &rows, std::vector<Row> next, Key key,
              const std::function<void(int, int)> &beginRemove, const std::function<void()> &endRemove,
              const std::function<void(int, int)> &beginInsert, const std::function<void()> &endInsert,
              const std::function<void(int)> &changed) {
  using K = decltype(key(rows.front()));
  std::unordered_set<K> wanted;
  for (const Row &r : next) wanted.insert(key(r));
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
    if (wanted.count(key(rows[static_cast<std::size_t>(i)])) != 0) continue;
    int first = i;
    while (first > 0 && wanted.count(key(rows[static_cast<std::size_t>(first - 1)])) == 0) --first;
    beginRemove(first, i);
    rows.erase(rows.begin() + first, rows.begin() + i + 1);
    endRemove();
    i = first;
  }
  for (std::size_t j = 0; j < next.size(); ++j) {
    if (j < rows.size() && key(rows[j]) == key(next[j])) {
      if (!(rows[j] == next[j])) {
        rows[j] = std::move(next[j]);
        changed(static_cast<int>(j));
      }
      continue;
    }
    beginInsert(static_cast<int>(j), static_cast<int>(j));
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(j), std::move(next[j]));
    endInsert();
  }
  (void)model;
}

}  // namespace

// ---- cards

SourceCardsModel::SourceCardsModel(QObject *parent) : QAbstractListModel(parent) {}

void SourceCardsModel::update(const SourcesTabInputs &inputs, const AppLocalizations &l) {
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
    r.status = sourceCardStatus(l, s, r.refreshing,
                                counts == inputs.linkCounts.end() ? std::nullopt
                                                                  : std::optional<SourceLinkCounts>(*counts));
    r.error = sourceCardError(l, s, r.refreshing);
    next.push_back(std::move(r));
  }
  const auto before = rows_.size();
  syncRows(
      *this, rows_, std::move(next), [](const Row &r) { return r.id; },
      [this](int a, int b) { beginRemoveRows({}, a, b); }, [this] { endRemoveRows(); },
      [this](int a, int b) { beginInsertRows({}, a, b); }, [this] { endInsertRows(); },
      [this](int i) { emit dataChanged(index(i), index(i)); });
  if (rows_.size() != before) emit countChanged();
}

bool SourceCardsModel::contains(std::int64_t sourceId) const {
  return std::any_of(rows_.begin(), rows_.end(), [sourceId](const Row &r) { return r.id == sourceId; });
}

int SourceCardsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SourceCardsModel::data(const QModelIndex &index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row &r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case SourceIdRole: return QVariant::fromValue(static_cast<qlonglong>(r.id));
    case Qt::DisplayRole:
    case NameRole: return r.name;
    case UrlRole: return r.url;
    case IsFileRole: return r.isFile;
    case EnabledRole: return r.enabled;
    case RefreshingRole: return r.refreshing;
    case StatusRole: return r.status;
    case ErrorRole: return r.error;
    default: return {};
  }
}

QHash<int, QByteArray> SourceCardsModel::roleNames() const {
  return {{SourceIdRole, "sourceId"}, {NameRole, "name"},         {UrlRole, "url"},
          {IsFileRole, "isFile"},     {EnabledRole, "enabled"},   {RefreshingRole, "refreshing"},
          {StatusRole, "status"},     {ErrorRole, "error"}};
}

// ---- library

LibraryModel::LibraryModel(QObject *parent) : QAbstractListModel(parent) {}

void LibraryModel::update(const SourcesTabInputs &inputs, const AppLocalizations &l) {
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
  const auto before = rows_.size();
  syncRows(
      *this, rows_, std::move(next), [](const Row &r) { return r.entryId; },
      [this](int a, int b) { beginRemoveRows({}, a, b); }, [this] { endRemoveRows(); },
      [this](int a, int b) { beginInsertRows({}, a, b); }, [this] { endInsertRows(); },
      [this](int i) { emit dataChanged(index(i), index(i)); });
  if (rows_.size() != before) emit countChanged();
}

bool LibraryModel::containsSource(std::int64_t sourceId) const {
  return std::any_of(rows_.begin(), rows_.end(), [sourceId](const Row &r) { return r.sourceId == sourceId; });
}

int LibraryModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LibraryModel::data(const QModelIndex &index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row &r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case SourceIdRole: return QVariant::fromValue(static_cast<qlonglong>(r.sourceId));
    case EntryIdRole: return r.entryId;
    case Qt::DisplayRole:
    case TitleRole: return r.title;
    case StatusRole: return r.status;
    case StatusErrorRole: return r.statusError;
    case EnabledRole: return r.enabled;
    case RefreshingRole: return r.refreshing;
    case SectionTitleRole: return r.sectionTitle;
    case FirstInSectionRole: return r.first;
    case LastInSectionRole: return r.last;
    default: return {};
  }
}

QHash<int, QByteArray> LibraryModel::roleNames() const {
  return {{SourceIdRole, "sourceId"},         {EntryIdRole, "entryId"},     {TitleRole, "title"},
          {StatusRole, "status"},             {StatusErrorRole, "statusError"}, {EnabledRole, "enabled"},
          {RefreshingRole, "refreshing"},     {SectionTitleRole, "sectionTitle"},
          {FirstInSectionRole, "firstInSection"}, {LastInSectionRole, "lastInSection"}};
}

}  // namespace solvane
