#pragma once

// The two lists of the sources tab: the cards of the user's sources and the
// tiles of the built-in library. Both update by source or entry id (see
// KeyedListModel), so scroll position and focus survive new query results,
// refresh marks and link counts.

#include "data/db/rows.h"
#include "domain/models/keyed_list_model.h"
#include "domain/sources/library_section.h"
#include "domain/sources/sources_screen.h"
#include "l10n/app_localizations.h"

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <optional>
#include <vector>

namespace solvane {

// Everything the tab shows, as published by the provider graph.
struct SourcesTabInputs {
  std::vector<Source> sources;                       // all rows, ascending id
  QSet<std::int64_t> refreshing;                     // ids being refreshed now
  QHash<std::int64_t, SourceLinkCounts> linkCounts;  // enabled sources only
};

struct SourceCardRow {
  std::int64_t id = 0;
  QString name, url, status, error;
  bool isFile = false, enabled = false, refreshing = false;
  bool operator==(const SourceCardRow &) const = default;
};

class SourceCardsModel : public KeyedListModel<SourceCardsModel, SourceCardRow, std::int64_t> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the sources tab")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    SourceIdRole = Qt::UserRole + 1,
    NameRole,
    UrlRole,  // the link, or "Local file"
    IsFileRole,
    EnabledRole,
    RefreshingRole,
    StatusRole,
    ErrorRole,  // empty when there is none to show
  };
  Q_ENUM(Roles)

  using Row = SourceCardRow;

  explicit SourceCardsModel(QObject *parent = nullptr);

  void showSourceCards(const SourcesTabInputs &inputs, const AppLocalizations &l);
  [[nodiscard]] bool contains(std::int64_t sourceId) const;

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  static std::int64_t keyOf(const Row &row) { return row.id; }

 signals:
  void countChanged();
};

struct LibraryRow {
  QString entryId;
  std::int64_t sourceId = 0;
  QString title, status, sectionTitle;
  bool statusError = false, enabled = false, refreshing = false, first = false, last = false;
  bool operator==(const LibraryRow &) const = default;
};

class LibraryModel : public KeyedListModel<LibraryModel, LibraryRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the sources tab")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    SourceIdRole = Qt::UserRole + 1,
    EntryIdRole,
    TitleRole,
    StatusRole,
    StatusErrorRole,
    EnabledRole,
    RefreshingRole,
    SectionTitleRole,
    FirstInSectionRole,
    LastInSectionRole,
  };
  Q_ENUM(Roles)

  using Row = LibraryRow;

  explicit LibraryModel(QObject *parent = nullptr);

  void showLibrary(const SourcesTabInputs &inputs, const AppLocalizations &l);
  [[nodiscard]] bool containsSource(std::int64_t sourceId) const;

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  static const QString &keyOf(const Row &row) { return row.entryId; }

 signals:
  void countChanged();
};

}  // namespace solvane
