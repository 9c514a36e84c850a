/*
 * Mirrors the caption notifier for QML and passes the user's switches and choices back to it. The
 * provider's value is cached in state_, from which phase, failure and percent are derived;
 * language and model are read from the notifier itself and cached by readChoices(). Actions run
 * detached, and those that report back hold this controller through a QPointer, since it may be
 * gone when they finish.
 */
#include "features/captions/captions_controller.h"

#include "core/detach.h"
#include "domain/captions/caption_controller.h"

#include <QPointer>

#include <cmath>

namespace solvane {

CaptionsController::CaptionsController(QObject *parent) : ProviderController(parent) { setUp(); }

CaptionsController::CaptionsController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  setUp();
}

void CaptionsController::setUp() {
  watch(captionControllerProvider);
  recomputeNow();
}

void CaptionsController::update() {
  // A failed read or an empty value leaves the last state in place. The comparison keeps
  // stateChanged from firing when nothing differs.
  if (const auto value = readSafely(captionControllerProvider); value && *value) {
    if (**value != state_) {
      state_ = **value;
      emit stateChanged();
    }
  }
  readChoices();
}

void CaptionsController::readChoices() {
  if (!scope()) return;
  try {
    auto &captions = scope()->notifier(captionControllerProvider);
    const QString language = captions.language();
    const QString model = speechModelName(captions.model());
    // One signal covers both values, and both are stored before it is sent, so a handler never
    // sees a new language beside an old model.
    if (language != language_ || model != model_) {
      language_ = language;
      model_ = model;
      emit choicesChanged();
    }
  } catch (...) {
    // Kept from escaping, because this also runs inside update() and at the end of detached tasks.
    noteFailure(std::current_exception());
  }
}

QString CaptionsController::phase() const {
  switch (state_.phase) {
    case CaptionPhase::off: return QStringLiteral("off");
    case CaptionPhase::downloading: return QStringLiteral("downloading");
    case CaptionPhase::preparing: return QStringLiteral("preparing");
    case CaptionPhase::running: return QStringLiteral("running");
    case CaptionPhase::error: return QStringLiteral("error");
  }
  // Reached only for a value outside the enum; without a default case the compiler can warn when a
  // phase is added and not handled above.
  return QStringLiteral("off");
}

QString CaptionsController::failure() const {
  // A failure left in the state is hidden unless the phase is error.
  if (state_.phase != CaptionPhase::error || !state_.failure) return {};
  switch (*state_.failure) {
    case CaptionFailure::connection: return QStringLiteral("connection");
    case CaptionFailure::download: return QStringLiteral("download");
    case CaptionFailure::engine: return QStringLiteral("engine");
  }
  return {};
}

int CaptionsController::percent() const {
  // Rounds instead of cutting off: 0.426 gives 43. No progress gives 0.
  return static_cast<int>(std::lround(state_.progress.value_or(0.0) * 100.0));
}

QString CaptionsController::languageName(const QString &code) {
  if (code == QLatin1String("he")) return QStringLiteral("עברית");
  if (code == QLatin1String("en")) return QStringLiteral("English");
  if (code == QLatin1String("ar")) return QStringLiteral("العربية");
  if (code == QLatin1String("ru")) return QStringLiteral("Русский");
  // An unknown code is shown as it is: "fr" stays "fr".
  return code;
}

QStringList CaptionsController::languages() { return {QStringLiteral("en")}; }

void CaptionsController::setSwitchedOn(bool on) {
  if (!scope()) return;
  auto &captions = scope()->notifier(captionControllerProvider);
  if (!on) {
    // Nothing is cached here; the new phase arrives through update(). Switching on without a
    // player link does nothing.
    detach(captions.stop());
  } else if (const auto &link = captions.playerLink()) {
    detach(captions.start(*link));
  }
}

void CaptionsController::chooseLanguage(const QString &code) {
  if (!scope()) return;
  QPointer<CaptionsController> self(this);
  // The lambda captures nothing on purpose: captures would die with the lambda object at the end
  // of this statement, while parameters are kept in the coroutine's frame.
  detach([](CaptionController &captions, QString c, QPointer<CaptionsController> me) -> QCoro::Task<void> {
    co_await captions.setLanguage(c);
    if (me) me->readChoices();
  }(scope()->notifier(captionControllerProvider), code, self));
  // The task may still be waiting, so this picks up whatever has already changed; the read inside
  // the task catches the rest.
  readChoices();
}

void CaptionsController::chooseModel(const QString &name) {
  if (!scope()) return;
  QPointer<CaptionsController> self(this);
  detach(
      [](CaptionController &captions, SpeechModel m, QPointer<CaptionsController> me) -> QCoro::Task<void> {
        co_await captions.setModel(m);
        if (me) me->readChoices();
      }(scope()->notifier(captionControllerProvider), speechModelFromName(name), self));
  readChoices();
}

void CaptionsController::deleteFiles() {
  if (!scope()) return;
  QPointer<CaptionsController> self(this);
  detach([](CaptionController &captions, QPointer<CaptionsController> me) -> QCoro::Task<void> {
    co_await captions.deleteModels();
    // Sent only after deleteModels() has completed; if it throws, this line is not reached.
    if (me) emit me->filesDeleted();
  }(scope()->notifier(captionControllerProvider), self));
}

}  // namespace solvane
