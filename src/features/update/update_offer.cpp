#include "features/update/update_offer.h"

#include "components/parental_lock.h"
#include "core/detach.h"
#include "domain/update/update_controller.h"

#include <QQuickItem>

namespace solvane {
namespace {

std::shared_ptr<const UpdateState> current() {
  ProviderScope *scope = ProviderScope::root();
  if (scope == nullptr) return nullptr;
  try {
    return scope->read(updateControllerProvider);
  } catch (const std::exception &) {
    return nullptr;
  }
}

}  // namespace

UpdateOffer::UpdateOffer(QObject *parent) : QObject(parent) {
  registerQmlTasks();
  if (ProviderScope *scope = ProviderScope::root()) {
    subscription_ =
        scope->listen(updateControllerProvider, [this](const auto &, const auto &) { emit changed(); });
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
  return s && s->progress ? *s->progress : 0;
}

bool UpdateOffer::failed() const {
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
  return []() -> QCoro::Task<QVariant> {
    if (ProviderScope *scope = ProviderScope::root())
      co_await scope->notifier(updateControllerProvider).install();
    co_return QVariant();
  }();
}

void UpdateOffer::skip() {
  if (ProviderScope *scope = ProviderScope::root()) scope->notifier(updateControllerProvider).skip();
}

}  // namespace solvane
