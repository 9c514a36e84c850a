/*
 * Connects the captions controller to the real program: model calls go to one SpeechModelStore,
 * preferences to the settings of the given scope, and timers to Qt. Workers and taps are created
 * on request and handed to the caller, while the store and clock live as long as this object.
 */
#include "domain/captions/caption_services.h"

#include "core/app_log.h"
#include "core/detach.h"
#include "data/speech/speech_model_store.h"
#include "domain/captions/audio_tap.h"
#include "domain/settings/settings.h"

#include <QCoro/QCoroFuture>
#include <QTimer>

namespace solvane {
namespace {

// The token owns the QTimer, and the timer is also the context of its connection. Dropping the
// last copy therefore destroys both, and fire is not called.
class QtCaptionClock : public CaptionClock {
 public:
  Token after(std::chrono::milliseconds delay, std::function<void()> fire) override {
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    timer->start(delay);
    return timer;
  }
};

}  // namespace

ProgramCaptionServices::ProgramCaptionServices(ProviderScope *scope)
    : scope_(scope), clock_(std::make_unique<QtCaptionClock>()) {
  SpeechModelStoreOptions options;
  options.root = speechModelRoot();
  store_ = std::make_unique<SpeechModelStore>(options, createHttpClient());
}

// Defined here because the header only declares SpeechModelStore, and unique_ptr needs the full
// type to delete it.
ProgramCaptionServices::~ProgramCaptionServices() = default;

std::optional<SpeechModelFiles> ProgramCaptionServices::installedModel(SpeechModel model) {
  return store_->installed(model);
}

QFuture<SpeechModelFiles> ProgramCaptionServices::downloadModel(SpeechModel model, Progress progress) {
  return store_->download(model, std::move(progress));
}

void ProgramCaptionServices::cancelDownload(SpeechModel model) { store_->cancel(model); }

QFuture<void> ProgramCaptionServices::deleteModels() { return store_->deleteAll(); }

QStringList ProgramCaptionServices::discardUnloadable(SpeechModel model, const QString &why) {
  return store_->discardUnloadable(model, why);
}

QCoro::Task<std::shared_ptr<SpeechWorkerHandle>> ProgramCaptionServices::startWorker(SpeechModelFiles files) {
  auto starting = SpeechWorker::start(files);
  std::shared_ptr<SpeechWorker> worker = co_await starting;
  co_return worker;
}

// The log callback holds a bare this, so these services must outlive the tap.
std::unique_ptr<AudioTapHandle> ProgramCaptionServices::makeTap() {
  return std::make_unique<AudioTap>([this](const QString &line) { log(line); });
}

namespace {
// Everything but language maps to the model setting, so a further preference would need its own
// case.
const NotifierProvider<TextSetting> &settingOf(CaptionPreference which) {
  return which == CaptionPreference::language ? captionLangProvider : captionModelProvider;
}
}  // namespace

std::optional<QString> ProgramCaptionServices::preference(CaptionPreference which) {
  return *scope_->read(settingOf(which));
}

// Finishes only when the write does, so a caller that awaits it can read the new value afterwards.
QCoro::Task<void> ProgramCaptionServices::setPreference(CaptionPreference which, QString value) {
  QFuture<void> write = scope_->notifier(settingOf(which)).set(value);
  co_await write;
}

CaptionClock &ProgramCaptionServices::clock() { return *clock_; }

// Callers do not wait for the line to be written.
void ProgramCaptionServices::log(const QString &line) { detach(AppLog::write(line)); }

}  // namespace solvane
