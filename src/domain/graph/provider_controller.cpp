#include "domain/graph/provider_controller.h"

#include "core/app_log.h"
#include "core/error.h"
#include "data/db/database_exception.h"
#include "domain/settings/language.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace solvane {
namespace {

// The failure text sends the user to the log, so every failure a screen
// shows is written there, once however many screens show it.
void logOnce(const std::exception_ptr &e) {
  static std::deque<std::exception_ptr> logged;
  if (std::find(logged.begin(), logged.end(), e) != logged.end()) return;
  logged.push_back(e);
  if (logged.size() > 16) logged.pop_front();
  AppLog::write(QStringLiteral("screen shows a failure: ") + describe(e));
}

// A database a newer program made: the log cannot help, another version can.
bool madeByNewerVersion(const std::exception_ptr &e) {
  try {
    std::rethrow_exception(e);
  } catch (const DatabaseException &x) {
    return x.kind() == DatabaseException::Kind::NewerVersion;
  } catch (...) {
    return false;
  }
}

}  // namespace

ProviderController::ProviderController(ProviderScope *scope, QObject *parent)
    : QObject(parent), scope_(scope) {
  if (!scope_) {
    failure_ = std::make_exception_ptr(std::logic_error("the screen has no provider scope"));
    logOnce(failure_);
    resolveLogFile();
    return;
  }
  // The failure text is in the interface language.
  languageSubscription_ = scope_->listen(localizationsProvider, [this](const auto &, const auto &) {
    if (failure_) emit failureChanged();
  });
}

ProviderController::~ProviderController() = default;

QString ProviderController::failureText() const {
  if (!failure_) return {};
  const AppLocalizations *l = nullptr;
  if (scope_) {
    try {
      l = scope_->read(localizationsProvider);
    } catch (...) {
      logSwallowed("failure texts");
      l = nullptr;  // the fallback language below
    }
  }
  if (!l) l = &AppLocalizations::forLanguage(kFallbackLanguage);
  if (madeByNewerVersion(failure_)) return l->text(QStringLiteral("dataNewerVersion"));
  // Isolated left to right, so the path reads whole in a right-to-left text.
  const QString file =
      QChar(0x2066) + (logFile_.isEmpty() ? QStringLiteral("tovin.log") : logFile_) + QChar(0x2069);
  return l->format(QStringLiteral("dataOpenFailed"), {{QStringLiteral("file"), file}});
}

void ProviderController::queueUpdate() {
  // A provider rebuilt by a read inside update() reports its new value at
  // once; that update already reads it.
  if (queued_ || updating_) return;
  queued_ = true;
  QTimer::singleShot(0, this, [this] { flushUpdate(); });
}

void ProviderController::flushUpdate() {
  if (!queued_) return;
  recomputeNow();
}

void ProviderController::recomputeNow() {
  queued_ = false;
  pending_ = scope_ ? nullptr : failure_;
  updating_ = true;
  try {
    update();
  } catch (...) {
    noteFailure(std::current_exception());
  }
  updating_ = false;
  const bool changed = pending_ != failure_;
  failure_ = pending_;
  pending_ = nullptr;
  if (failure_) logOnce(failure_);
  if (failure_ && logFile_.isEmpty()) resolveLogFile();
  if (changed) emit failureChanged();
}

void ProviderController::noteFailure(std::exception_ptr e) {
  if (!e) return;
  if (updating_) {
    if (!pending_) pending_ = std::move(e);
    return;
  }
  // Outside an update (a failed subscription): kept until the next update
  // reads the provider again.
  if (!failure_) {
    failure_ = std::move(e);
    logOnce(failure_);
    if (logFile_.isEmpty()) resolveLogFile();
    emit failureChanged();
  }
}

void ProviderController::resolveLogFile() {
  QPointer<ProviderController> self(this);
  AppLog::file().then(this, [self](const std::optional<QString> &file) {
    if (!self || !file || *file == self->logFile_) return;
    self->logFile_ = *file;
    if (self->failure_) emit self->failureChanged();
  });
}

}  // namespace solvane
