#include "domain/captions/caption_services.h"

#include "core/app_log.h"
#include "core/detach.h"
#include "data/speech/speech_model_store.h"
#include "domain/captions/audio_tap.h"
#include "domain/settings/preference_store.h"

#include <QCoro/QCoroFuture>
#include <QTimer>

namespace solvane {
namespace {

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

ProgramCaptionServices::ProgramCaptionServices(std::shared_ptr<PreferenceStore> prefs)
    : prefs_(std::move(prefs)), clock_(std::make_unique<QtCaptionClock>()) {
  SpeechModelStoreOptions options;
  options.root = speechModelRoot();
  store_ = std::make_unique<SpeechModelStore>(options, createHttpClient());
}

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

std::unique_ptr<AudioTapHandle> ProgramCaptionServices::makeTap() {
  return std::make_unique<AudioTap>([this](const QString &line) { log(line); });
}

std::optional<QString> ProgramCaptionServices::preference(const QString &key) {
  return prefs_ ? prefs_->getString(key) : std::nullopt;
}

QCoro::Task<void> ProgramCaptionServices::setPreference(QString key, QString value) {
  if (!prefs_) co_return;
  QFuture<void> write = prefs_->setString(key, value);
  co_await write;
}

CaptionClock &ProgramCaptionServices::clock() { return *clock_; }

void ProgramCaptionServices::log(const QString &line) { detach(AppLog::write(line)); }

}  // namespace solvane
