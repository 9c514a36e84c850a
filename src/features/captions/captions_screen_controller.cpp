/*
 * Gives the captions screen its view of the caption notifier and carries the screen's actions back
 * to it. Each provider change passes through update(), which refreshes the cached state_ and then
 * the language and model, because those two come from the notifier and not from the state value.
 * The actions are detached coroutines, so their effects show up later, through the watched
 * provider or a further readChoices().
 */
#include "features/captions/captions_screen_controller.h"

#include "core/detach.h"
#include "domain/captions/caption_controller.h"

#include <QPointer>

#include <cmath>

namespace solvane {

CaptionsScreenController::CaptionsScreenController(ProviderScope *scope, QObject *parent)
    : ProviderController(scope, parent) {
  watch(captionControllerProvider);
  // Comes after watch() and in this constructor, where the virtual update() already resolves to
  // this class.
  recomputeNow();
}

void CaptionsScreenController::update() {
  if (const auto value = readSafely(captionControllerProvider); value && *value) {
    // Signals only a real difference; when the read fails, the screen keeps showing the last known
    // state.
    if (**value != state_) {
      state_ = **value;
      emit stateChanged();
    }
  }
  readChoices();
}

void CaptionsScreenController::readChoices() {
  if (!scope()) return;
  try {
    auto &captions = scope()->notifier(captionControllerProvider);
    const QString language = captions.language();
    const QString model = speechModelName(captions.model());
    // Both fields are updated before the single signal, so bindings on either one read a matching
    // pair.
    if (language != language_ || model != model_) {
      language_ = language;
      model_ = model;
      emit choicesChanged();
    }
  } catch (...) {
    // An exception from the notifier is recorded and not passed on, so the cached choices stay as
    // they were.
    noteFailure(std::current_exception());
  }
}

QString CaptionsScreenController::phase() const {
  switch (state_.phase) {
    case CaptionPhase::off: return QStringLiteral("off");
    case CaptionPhase::downloading: return QStringLiteral("downloading");
    case CaptionPhase::preparing: return QStringLiteral("preparing");
    case CaptionPhase::running: return QStringLiteral("running");
    case CaptionPhase::error: return QStringLiteral("error");
  }
  return QStringLiteral("off");
}

QString CaptionsScreenController::failure() const {
  // Needs both the error phase and a stored failure; otherwise the text is empty.
  if (state_.phase != CaptionPhase::error || !state_.failure) return {};
  switch (*state_.failure) {
    case CaptionFailure::connection: return QStringLiteral("connection");
    case CaptionFailure::download: return QStringLiteral("download");
    case CaptionFailure::engine: return QStringLiteral("engine");
  }
  return {};
}

int CaptionsScreenController::percent() const {
  // The fraction is scaled and rounded to the nearest whole: 0.996 gives 100, and an absent
  // progress gives 0.
  return static_cast<int>(std::lround(state_.progress.value_or(0.0) * 100.0));
}

QString CaptionsScreenController::languageName(const QString &code) {
  if (code == QLatin1String("he")) return QStringLiteral("עברית");
  if (code == QLatin1String("en")) return QStringLiteral("English");
  if (code == QLatin1String("ar")) return QStringLiteral("العربية");
  if (code == QLatin1String("ru")) return QStringLiteral("Русский");
  // Codes without a name here come back unchanged, so a caller always has something to show for a
  // code that is not empty.
  return code;
}

// Narrower than languageName(), which can also name languages that are not offered.
QStringList CaptionsScreenController::languages() { return {QStringLiteral("en")}; }

void CaptionsScreenController::setSwitchedOn(bool on) {
  if (!scope()) return;
  auto &captions = scope()->notifier(captionControllerProvider);
  if (!on) {
    detach(captions.stop());
  } else if (const auto &link = captions.playerLink()) {
    detach(captions.start(*link));
  }
}

void CaptionsScreenController::chooseLanguage(const QString &code) {
  if (!scope()) return;
  QPointer<CaptionsScreenController> self(this);
  detach(
      [](CaptionController &captions, QString c, QPointer<CaptionsScreenController> me) -> QCoro::Task<void> {
        co_await captions.setLanguage(c);
        if (me) me->readChoices();
      }(scope()->notifier(captionControllerProvider), code, self));
  // Reads at once, for a choice the notifier has already taken over; the task reads again when
  // setLanguage() is done.
  readChoices();
}

void CaptionsScreenController::chooseModel(const QString &name) {
  if (!scope()) return;
  QPointer<CaptionsScreenController> self(this);
  // The name is turned into a SpeechModel while the arguments are evaluated, so the task no longer
  // depends on the caller's string.
  detach([](CaptionController &captions, SpeechModel m,
            QPointer<CaptionsScreenController> me) -> QCoro::Task<void> {
    co_await captions.setModel(m);
    if (me) me->readChoices();
  }(scope()->notifier(captionControllerProvider), speechModelFromName(name), self));
  readChoices();
}

void CaptionsScreenController::deleteFiles() {
  if (!scope()) return;
  QPointer<CaptionsScreenController> self(this);
  detach([](CaptionController &captions, QPointer<CaptionsScreenController> me) -> QCoro::Task<void> {
    co_await captions.deleteModels();
    // The check covers a screen closed during the deletion: the files are still deleted, but no
    // signal is sent.
    if (me) emit me->filesDeleted();
  }(scope()->notifier(captionControllerProvider), self));
}

}  // namespace solvane
