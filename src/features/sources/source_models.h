#pragma once

// The two lists of the sources tab: the cards of the user's sources and the
// tiles of the built-in library. Both update row by row (insert, remove,
// dataChanged by source or entry id), never by reset, so scroll position and
// focus survive new query results, refresh marks and link counts.

#include "data/db/rows.h"
#include "features/sources/state/library_section.h"
#include "features/sources/state/sources_screen.h"
#include "l10n/app_localizations.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace solvane {

// Everything the tab shows, as published by the provider graph.
struct SourcesTabInputs {
  std::vector<Source> sources;            // all rows, ascending id
  QSet<std::int64_t> refreshing;          // ids being refreshed now
  QHash<std::int64_t, SourceLinkCounts> linkCounts;  // enabled sources only
};

class SourceCardsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the sources tab")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles {
    SourceIdRole = Qt::UserRole + 1,
    NameRole,
    UrlRole,       // the link, or "Local file"
    IsFileRole,
    EnabledRole,
    RefreshingRole,
    StatusRole,
    ErrorRole,     // empty when there is none to show
  };
  Q_ENUM(Roles)

  explicit SourceCardsModel(QObject *parent = nullptr);

  void update(const SourcesTabInputs &inputs, const AppLocalizations &l);
  [[nodiscard]] bool contains(std::int64_t sourceId) const;

  [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 public:
  struct Row {
    std::int64_t id = 0;
    QString name, url, status, error;
    bool isFile = false, enabled = false, refreshing = false;
    bool operator==(const Row &) const = default;
  };

 private:
  std::vector<Row> rows_;
};

class LibraryModel : public QAbstractListModel {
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

  explicit LibraryModel(QObject *parent = nullptr);

  void update(const SourcesTabInputs &inputs, const AppLocalizations &l);
  [[nodiscard]] bool containsSource(std::int64_t sourceId) const;

  [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 public:
  struct Row {
    QString entryId;
    std::int64_t sourceId = 0;
    QString title, status, sectionTitle;
    bool statusError = false, enabled = false, refreshing = false, first = false, last = false;
    bool operator==(const Row &) const = default;
  };

 private:
  std::vector<Row> rows_;
};

}  // namespace solvane
