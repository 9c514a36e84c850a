/*
 * Holds the tab's latest inputs and language, rebuilds both lists from them and starts the user's
 * actions. An action does nothing until the services are set, and one that needs the row looks it
 * up in inputs_ and stops when the id is unknown. The work runs as a detached coroutine; the
 * action itself leaves the lists alone, and they change when setInputs brings new rows. Since such
 * a flow can outlive the controller, its presence checks go through a QPointer.
 */
#include "features/sources/sources_controller.h"

#include "core/app_log.h"
#include "core/detach.h"
#include "data/db/app_database.h"
#include "domain/settings/language.h"
#include "domain/sources/library_section.h"

#include <QDateTime>

namespace solvane {

// The lists are rebuilt before the signal, so a handler of inputsChanged already sees rows that
// match the new inputs. nullopt empties both lists.
void SourcesController::setInputs(std::optional<SourcesTabInputs> inputs) {
  inputs_ = std::move(inputs);
  rebuild();
  emit inputsChanged();
}

void SourcesController::setLocalizations(const AppLocalizations *l) {
  if (l == nullptr || l == l_) return;
  l_ = l;
  rebuild();
}

void SourcesController::rebuild() {
  const SourcesTabInputs empty;
  const SourcesTabInputs &in = inputs_ ? *inputs_ : empty;
  cards_.showSourceCards(in, *l_);
  library_.showLibrary(in, *l_);
}

// The pointer leads into inputs_ and dangles once setInputs replaces them, so use it at once and
// do not store it.
const Source *SourcesController::row(std::int64_t id) const {
  if (!inputs_) return nullptr;
  for (const Source &s : inputs_->sources) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

FeedbackContext SourcesController::feedback() {
  QPointer<SourcesController> self(this);
  return FeedbackContext{l_, [self](const QString &text, bool failure) {
                           if (self) emit self->snack(text, failure);
                         }};
}

void SourcesController::refreshAll() {
  if (!ready() || !inputs_ || refreshingAll_) return;
  detach(runRefreshAll(inputs_->sources));
}

// Takes the list by value: the coroutine's frame must own it, as setInputs can replace inputs_
// while the run is suspended. QCoro starts a task at once, so refreshingAll_ is set before
// refreshAll returns and a second call stops at its guard.
QCoro::Task<void> SourcesController::runRefreshAll(std::vector<Source> sources) {
  refreshingAll_ = true;
  emit inputsChanged();
  QPointer<SourcesController> self(this);
  // The services outlive the controller; the run goes on without it.
  const SourceRefresher refresh = services_.refresh;
  co_await refreshAllSources(std::move(sources), refresh);
  // The controller may be gone after the await; no member may be touched before this check.
  if (!self) co_return;
  self->refreshingAll_ = false;
  emit self->inputsChanged();
}

void SourcesController::refresh(qint64 sourceId) {
  const Source *s = row(sourceId);
  if (!ready() || s == nullptr) return;
  detach(refreshWithFeedback(feedback(), services_.refresh, *s));
}

void SourcesController::setEnabled(qint64 sourceId, bool on) {
  if (!ready()) return;
  detach(setSourceEnabled(services_, sourceId, on));
}

void SourcesController::toggleLibrary(qint64 sourceId, bool on) {
  const Source *s = row(sourceId);
  if (!ready() || s == nullptr) return;
  QPointer<SourcesController> self(this);
  const std::int64_t id = sourceId;
  // The tile counts as present only while the controller lives and its list holds the id; self is
  // tested first because library_ belongs to it.
  detach(toggleLibraryList(services_, *s, on, QDateTime::currentDateTime(), feedback(),
                           [self, id] { return self && self->library_.containsSource(id); }));
}

void SourcesController::deleteSource(qint64 sourceId) {
  const Source *s = row(sourceId);
  if (!ready() || s == nullptr) return;
  detach(services_.repository->deleteSource(*s));
}

QVariantMap SourcesController::source(qint64 sourceId) const {
  const Source *s = row(sourceId);
  if (s == nullptr) return {};
  return {{QStringLiteral("name"), s->name},
          {QStringLiteral("url"), s->url.value_or(QString())},
          {QStringLiteral("isFile"), s->localPath.has_value()},
          {QStringLiteral("hours"), static_cast<int>(s->refreshHours)}};
}

QVariantMap SourcesController::checkForm(bool isFile, const QString &link, const QString &name,
                                         int hours) const {
  const SourceFormCheck check = submitSourceForm(*l_, isFile, link, name, hours);
  return {{QStringLiteral("linkError"), check.linkError.value_or(QString())},
          {QStringLiteral("nameError"), check.nameError.value_or(QString())},
          {QStringLiteral("ok"), check.result.has_value()}};
}

void SourcesController::addLink(const QString &link, const QString &name, int hours) {
  const SourceFormCheck check = submitSourceForm(*l_, false, link, name, hours);
  if (!ready() || !check.result) return;
  QPointer<SourcesController> self(this);
  // No card exists yet, so the flow is tied to the controller alone.
  detach(addLinkSource(services_, *check.result, feedback(), [self] { return !self.isNull(); }));
}

void SourcesController::edit(qint64 sourceId, const QString &link, const QString &name, int hours) {
  const Source *s = row(sourceId);
  if (!ready() || s == nullptr) return;
  // Whether the row is a file comes from the stored source, not from the caller.
  const SourceFormCheck check = submitSourceForm(*l_, s->localPath.has_value(), link, name, hours);
  if (!check.result) return;
  QPointer<SourcesController> self(this);
  const std::int64_t id = sourceId;
  detach(editSource(services_, *s, *check.result, feedback(),
                    [self, id] { return self && self->cards_.contains(id); }));
}

void SourcesController::addFile(const QUrl &file) {
  if (!ready() || file.isEmpty()) return;
  QPointer<SourcesController> self(this);
  // A file URL becomes a plain path; a URL of another scheme is passed on whole as text.
  detach(addFileSource(services_, file.isLocalFile() ? file.toLocalFile() : file.toString(), feedback(),
                       [self] { return !self.isNull(); }));
}

QVariantList SourcesController::refreshChoices(int hours) const {
  QVariantList out;
  // Qualified because the member of the same name hides the free function.
  for (int h : solvane::refreshChoices(hours)) {
    out.append(QVariantMap{{QStringLiteral("value"), h}, {QStringLiteral("label"), refreshLabel(*l_, h)}});
  }
  return out;
}

QString SourcesController::deleteText(qint64 sourceId) const {
  const Source *s = row(sourceId);
  return l_->format(QStringLiteral("sourceDeleteText"), {{QStringLiteral("name"), s ? s->name : QString()}});
}

}  // namespace solvane
