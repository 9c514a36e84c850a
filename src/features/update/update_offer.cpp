/*
 * Gives QML the update state as plain properties, which the getters read anew from the scope
 * through current(). Without a scope, or when the read throws, current() is null and the getters
 * fall back to empty, false or 0.
 */
#include "features/update/update_offer.h"

#include "components/parental_lock.h"
#include "core/app_log.h"
#include "core/detach.h"
#include "domain/update/update_controller.h"

#include <QQuickItem>

namespace solvane {

UpdateOffer::UpdateOffer(ProviderScope *scope, QObject *parent) : ProviderController(scope, parent) {
  registerQmlTasks();
  watch(updateControllerProvider);
}

std::shared_ptr<const UpdateState> UpdateOffer::current() const {
  if (scope() == nullptr) return nullptr;
  try {
    std::shared_ptr<const UpdateState> state = scope()->read(updateControllerProvider);
    // A good read ends the failure, so the next one is logged again.
    failureLogged_ = false;
    return state;
  } catch (const std::exception &) {
    // Every property reads the state: one entry per failure, not one per read.
    if (!failureLogged_) logSwallowed("update offer state");
    failureLogged_ = true;
    return nullptr;
  }
}

QString UpdateOffer::versionName() const {
  const auto s = current();
  return s && s->info ? s->info->versionName : QString();
}

bool UpdateOffer::downloading() const {
  const auto s = current();
  return s && s->progress.has_value();
}

int UpdateOffer::progress() const {
  const auto s = current();
  // 0 also stands for no download; downloading() tells the two apart.
  return s && s->progress ? *s->progress : 0;
}

bool UpdateOffer::installFailed() const {
  const auto s = current();
  return s && s->error.has_value();
}

bool UpdateOffer::damaged() const {
  const auto s = current();
  return s && s->error == QLatin1String(kChecksumError);
}

QString UpdateOffer::notesFor(const QString &languageCode) const {
  const auto s = current();
  return s && s->info ? s->info->notesFor(languageCode) : QString();
}

QCoro::QmlTask UpdateOffer::install() {
  // The scope is a parameter, not a capture: the lambda object dies at the end of this statement,
  // while the coroutine may still be suspended.
  return [](ProviderScope *scope) -> QCoro::Task<QVariant> {
    if (scope) co_await scope->notifier(updateControllerProvider).install();
    co_return QVariant();
  }(scope());
}

void UpdateOffer::skip() {
  if (scope()) scope()->notifier(updateControllerProvider).skip();
}

}  // namespace solvane
