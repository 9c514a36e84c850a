#pragma once

#include "domain/sources/sources_screen.h"
#include "features/sources/source_models.h"

#include "domain/graph/provider_controller.h"
#include "domain/providers/provider.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace solvane {

// The sources tab for QML: the card and library lists, and every action of
// the tab. Flows started here stop at their mount checks once the
// controller (the tab) or the card or tile they belong to is gone; their
// snack-bar reports still show, through the `snack` signal of a controller
// that lives, or the log when none does. Rows that cannot be read make the
// tab failed (the base's state) instead of loading.
// The base is named in full so the QML type information can find it.
class SourcesController : public solvane::ProviderController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loaded READ loaded NOTIFY inputsChanged)
  Q_PROPERTY(int sourceCount READ sourceCount NOTIFY inputsChanged)
  // False while a refresh of all sources runs, so two never overlap.
  Q_PROPERTY(bool canRefreshAll READ canRefreshAll NOTIFY inputsChanged)
  Q_PROPERTY(solvane::SourceCardsModel *cards READ cards CONSTANT)
  Q_PROPERTY(solvane::LibraryModel *library READ library CONSTANT)

 public:
  // Binds to `scope`, the program's by default, which must outlive the controller.
  explicit SourcesController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr);
  ~SourcesController() override;

  [[nodiscard]] bool loaded() const { return inputs_.has_value() && !failed(); }
  [[nodiscard]] int sourceCount() const { return inputs_ ? static_cast<int>(inputs_->sources.size()) : 0; }
  [[nodiscard]] bool canRefreshAll() const { return sourceCount() > 0 && !refreshingAll_; }
  [[nodiscard]] SourceCardsModel *cards() { return &cards_; }
  [[nodiscard]] LibraryModel *library() { return &library_; }

  // The inputs and services, set from the provider graph. Empty inputs: the
  // rows have not arrived yet.
  void setInputs(std::optional<SourcesTabInputs> inputs);
  void setServices(SourceServices services) { services_ = std::move(services); }
  void setLocalizations(const AppLocalizations *l);

  Q_INVOKABLE void refreshAll();
  Q_INVOKABLE void refresh(qint64 sourceId);
  Q_INVOKABLE void setEnabled(qint64 sourceId, bool on);
  Q_INVOKABLE void toggleLibrary(qint64 sourceId, bool on);
  Q_INVOKABLE void deleteSource(qint64 sourceId);
  // name, url (empty for none), isFile, hours of one row; empty when unknown.
  Q_INVOKABLE QVariantMap source(qint64 sourceId) const;
  // The dialog's checks: {linkError, nameError} (empty texts when fine) and ok.
  Q_INVOKABLE QVariantMap checkForm(bool isFile, const QString &link, const QString &name, int hours) const;
  // Save of the add dialog; runs the checks again and does nothing when they fail.
  Q_INVOKABLE void addLink(const QString &link, const QString &name, int hours);
  // Save of the edit dialog.
  Q_INVOKABLE void edit(qint64 sourceId, const QString &link, const QString &name, int hours);
  Q_INVOKABLE void addFile(const QUrl &file);
  // [{value, label}] for the interval drop-down.
  Q_INVOKABLE QVariantList refreshChoices(int hours) const;
  Q_INVOKABLE QString deleteText(qint64 sourceId) const;

 signals:
  void inputsChanged();
  void snack(const QString &text, bool failure);

 private:
  [[nodiscard]] const Source *row(std::int64_t id) const;
  [[nodiscard]] FeedbackContext feedback();
  [[nodiscard]] bool ready() const { return services_.db && services_.repository && services_.refresh; }
  void rebuild();
  void update() override;

  QCoro::Task<void> runRefreshAll(std::vector<Source> sources);

  const AppLocalizations *l_;
  bool refreshingAll_ = false;
  std::optional<SourcesTabInputs> inputs_;
  SourceServices services_;
  SourceCardsModel cards_;
  LibraryModel library_;
};

}  // namespace solvane
