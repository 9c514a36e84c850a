#pragma once

// The adult section for QML: the way in (`AdultSection.open`) and the
// section's page (`AdultScreenController`, its list of sources and one-tap
// lists, and its actions). Adding runs on the program's providers, so it
// finishes after the page has closed.

#include "data/db/rows.h"
#include "domain/adult/adult_section.h"
#include "domain/graph/provider_controller.h"
#include "domain/models/keyed_list_model.h"
#include "l10n/app_localizations.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <qcoro/qcoroqmltask.h>

#include <memory>
#include <vector>

class QQuickItem;

namespace solvane {

struct AdultSourceRow {
  std::int64_t id = 0;
  QString name;
  bool refreshing = false;
  bool failed = false;
  QString line;
  bool operator==(const AdultSourceRow &) const = default;
};

// The section's source cards, by source id (see KeyedListModel).
class AdultSourcesModel : public KeyedListModel<AdultSourcesModel, AdultSourceRow, std::int64_t> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("given by the adult screen")
  Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

 public:
  enum Roles { SourceIdRole = Qt::UserRole + 1, NameRole, RefreshingRole, FailedRole, LineRole };
  Q_ENUM(Roles)

  using KeyedListModel::KeyedListModel;
  using Row = AdultSourceRow;
  // The section's sources (in order) with the ids being refreshed.
  void showAdultSources(const std::vector<Source> &sources, const QSet<std::int64_t> &refreshing,
                        const AppLocalizations &l);

  [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  static std::int64_t keyOf(const Row &row) { return row.id; }

 signals:
  void countChanged();
};

// The section's page; rows that cannot be read make it failed (the base's
// state) with no cards.
// The base is named in full so the QML type information can find it.
class AdultScreenController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
  Q_PROPERTY(solvane::AdultSourcesModel *sources READ sources CONSTANT)
  Q_PROPERTY(QVariantList oneTapLists READ oneTapLists NOTIFY changed)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit AdultScreenController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~AdultScreenController() override;

  [[nodiscard]] bool hasPin() const { return hasPin_; }
  [[nodiscard]] AdultSourcesModel *sources() { return &model_; }
  // [{label, address}] of the lists not yet in the section.
  [[nodiscard]] QVariantList oneTapLists() const { return oneTap_; }

  // Closes the section; the page closes itself.
  Q_INVOKABLE void lock();
  Q_INVOKABLE void refresh(qint64 sourceId);
  Q_INVOKABLE void remove(qint64 sourceId);
  Q_INVOKABLE void addOneTap(const QString &label, const QString &address);
  // Save of the "Add source" dialog.
  Q_INVOKABLE void addPasted(const QString &text);

 signals:
  void changed();

 private:
  void update() override;

  AdultSourcesModel model_;
  QVariantList oneTap_;
  bool hasPin_ = false;
};

class AdultSection : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit AdultSection(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  // The way in: the one-time birth-date check, the PIN, then the page.
  // Yields true when the page was asked for.
  Q_INVOKABLE QCoro::QmlTask open(QQuickItem *context);

 signals:
  // The section is open: the shell shows its page.
  void pageRequested();

 protected:
  void update() override {}  // shows nothing of its own
};

}  // namespace solvane
