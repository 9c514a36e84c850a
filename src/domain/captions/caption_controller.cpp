/*
 * Runs captions as a chain of awaited steps: start tears down the previous run, obtains the model
 * files, starts the speech worker, then opens an audio tap whose samples feed the worker, whose
 * text comes back through show. Each run carries its own generation number, which callbacks
 * compare with generation_ before they change the state. A step that throws leads to one shared
 * failure path, which logs, tears down and shows the error for a while. The player side enters
 * through ScopeCaptionFollower, which does not wait for the work it begins.
 */
#include "domain/captions/caption_controller.h"

#include "core/detach.h"
#include "core/error.h"
#include "data/db/app_database.h"
#include "domain/roots/roots.h"

#include <QCoro/QCoroFuture>

namespace solvane {

const Provider<std::shared_ptr<CaptionServices>> captionServicesProvider(
    "captionServicesProvider", [](Ref &ref) -> std::shared_ptr<CaptionServices> {
      return std::make_shared<ProgramCaptionServices>(&ref.scope());
    });

const NotifierProvider<CaptionController> captionControllerProvider("captionControllerProvider");

CaptionState CaptionController::build() {
  if (!services_) services_ = ref().read(captionServicesProvider);
  return CaptionState{};
}

// Coroutines and timers hold their own copy of alive_ and test it before they touch members after
// a wait. It turns false first, so whatever resumes later leaves this object alone.
CaptionController::~CaptionController() {
  *alive_ = false;
  teardownNow();
}

CaptionServices &CaptionController::services() {
  if (!services_) (void)state();  // the first read builds, and takes the services
  return *services_;
}

// An unset preference or an unlisted code, such as "fr", gives "en".
QString CaptionController::language() {
  const QString code = services().preference(CaptionPreference::language).value_or(QString());
  static const QStringList known{QStringLiteral("he"), QStringLiteral("en"), QStringLiteral("ar"),
                                 QStringLiteral("ru")};
  return known.contains(code) ? code : QStringLiteral("en");
}

SpeechModel CaptionController::model() {
  return speechModelFromName(services().preference(CaptionPreference::model).value_or(QString()));
}

// While captions are off or failed, the link is only remembered. While they are active, the same
// address changes nothing and another address restarts them.
QCoro::Task<void> CaptionController::follow(StreamLink link) {
  playerLink_ = link;
  const CaptionPhase phase = current().phase;
  if (phase == CaptionPhase::off || phase == CaptionPhase::error) {
    link_ = std::move(link);
    co_return;
  }
  if (link_ && link_->channel->url() == link.channel->url()) co_return;
  co_await start(std::move(link));
}

QCoro::Task<void> CaptionController::start(StreamLink link) {
  const auto alive = alive_;
  const int mine = ++generation_;
  link_ = link;
  // Read once, so that the download kept by teardown, the files loaded and any files discarded all
  // concern the same model, even if the preference changes meanwhile.
  const SpeechModel wanted = model();
  co_await teardown(wanted);
  if (!*alive) co_return;

  // Names the step under way; the failure path below uses it for the log, the error text and the
  // decision to discard model files.
  QString stage = QStringLiteral("model");
  std::exception_ptr failure;
  try {
    std::optional<SpeechModelFiles> files = services().installedModel(wanted);
    if (!files) {
      CaptionState downloading;
      downloading.phase = CaptionPhase::downloading;
      downloading.progress = 0.0;
      setState(downloading);
      downloading_ = wanted;
      // A fraction such as 0.42 shows as download progress; a call without one switches to the
      // preparing phase.
      CaptionServices::Progress progress = [this, alive, mine](std::optional<double> fraction) {
        if (!*alive || generation_ != mine) return;
        CaptionState s;
        if (fraction) {
          s.phase = CaptionPhase::downloading;
          s.progress = *fraction;
        } else {
          s.phase = CaptionPhase::preparing;
        }
        setState(s);
      };
      QFuture<SpeechModelFiles> download = services().downloadModel(wanted, progress);
      files = co_await download;
      if (!*alive) co_return;
      // A newer start may have joined this same download, and then downloading_ is its record for
      // cancelling, so an overtaken start leaves it alone.
      if (generation_ == mine) downloading_.reset();
    }
    if (generation_ != mine) co_return;
    setState(CaptionState{CaptionPhase::preparing});

    stage = QStringLiteral("translate");  // nothing to do on this build
    if (generation_ != mine) co_return;

    stage = QStringLiteral("engine");
    auto starting = services().startWorker(*files);
    std::shared_ptr<SpeechWorkerHandle> worker = co_await starting;
    if (!*alive) {
      worker->stop();
      co_return;
    }
    // This worker is not yet in worker_, so no teardown would reach it; it has to be stopped here.
    if (generation_ != mine) {
      worker->stop();
      co_return;
    }
    worker_ = worker;
    captionConnection_ = QObject::connect(worker.get(), &SpeechWorkerHandle::caption, worker.get(),
                                          [this, mine](const QString &text) { show(text, mine); });

    stage = QStringLiteral("audio");
    tap_ = services().makeTap();
    // The bare pointer is enough: the worker is the context object, so Qt drops the connection
    // when the worker is destroyed.
    feedConnection_ = QObject::connect(tap_.get(), &AudioTapHandle::samples, worker.get(),
                                       [w = worker.get()](const QVector<float> &block) { w->feed(block); });
    listenConnection_ = QObject::connect(tap_.get(), &AudioTapHandle::samples, tap_.get(),
                                         [this, mine](const QVector<float> &) { heardSamples(mine); });
    const Channel &row = *link.channel;
    const TextHeaders headers = httpHeaders(row);
    auto opening = tap_->start(row.url().toString(), headers);
    co_await opening;
    if (!*alive || generation_ != mine) co_return;
    setState(CaptionState{CaptionPhase::running});
    // Must follow the change to running, because heardSamples sets no timer in another phase.
    heardSamples(mine);  // arms the silence watch
    co_return;
  } catch (...) {
    // A handler cannot contain co_await, so the exception is kept and the cleanup happens after
    // the block.
    failure = std::current_exception();
  }

  if (!*alive) co_return;
  const QString description = describe(failure);
  services().log(QStringLiteral("captions: start failed at ") + stage + QStringLiteral(": ") + description);
  // Comes before the generation check, so files that failed to load are dealt with even when a
  // newer start has taken over.
  if (stage == QLatin1String("engine")) {
    for (const QString &path : services().discardUnloadable(wanted, description))
      services().log(QStringLiteral("captions: removed ") + path +
                     QStringLiteral(", which could not be loaded"));
  }
  // From here on the tap, worker and state may belong to a newer run, which this failure must not
  // disturb.
  if (generation_ != mine) co_return;
  co_await teardown(std::nullopt);
  if (!*alive || generation_ != mine) co_return;
  CaptionState failed;
  failed.phase = CaptionPhase::error;
  failed.error = captionErrorText(stage, description);
  failed.failure = captionFailureOf(stage, failure);
  setState(failed);
  // The notice goes after a while and captions are off again.
  clearTimer_ = services().clock().after(kCaptionClearAfter, [this, alive, mine] {
    if (!*alive || generation_ != mine || current().phase != CaptionPhase::error) return;
    setState(CaptionState{});
  });
}

QCoro::Task<void> CaptionController::stop() {
  const auto alive = alive_;
  ++generation_;
  link_.reset();
  co_await teardown(std::nullopt);
  if (!*alive) co_return;
  setState(CaptionState{});
}

// The write is awaited first because start reads the model back from the preference. A failed run
// still showing its error is also restarted.
QCoro::Task<void> CaptionController::setModel(SpeechModel m) {
  const auto alive = alive_;
  auto write = services().setPreference(CaptionPreference::model, speechModelName(m));
  co_await write;
  if (!*alive) co_return;
  if (current().phase != CaptionPhase::off && link_) co_await start(*link_);
}

// The code is stored as given; language() does the checking when it is read.
QCoro::Task<void> CaptionController::setLanguage(QString code) {
  const auto alive = alive_;
  auto write = services().setPreference(CaptionPreference::language, code);
  co_await write;
  if (!*alive) co_return;
  if (current().phase != CaptionPhase::off && link_) co_await start(*link_);
}

// Stopping first ends the worker and cancels a running download before the files go.
QCoro::Task<void> CaptionController::deleteModels() {
  const auto alive = alive_;
  co_await stop();
  if (!*alive) co_return;
  QFuture<void> removal = services().deleteModels();
  co_await removal;
}

// A new line replaces the timer token and so cancels the earlier clearing: with lines at 0 and 5
// seconds, the second stays until 12.
void CaptionController::show(const QString &text, int generation) {
  if (generation != generation_ || current().phase == CaptionPhase::off) return;
  setState(current().copy(text));
  const auto alive = alive_;
  clearTimer_ = services().clock().after(kCaptionClearAfter, [this, alive, generation] {
    if (!*alive || generation != generation_ || current().phase == CaptionPhase::off) return;
    setState(current().copy(std::nullopt, true));
  });
}

// Silence means that no blocks arrive, not that the sound is quiet. Each block while running
// restarts the 15 seconds, and the first one after a gap takes the notice away.
void CaptionController::heardSamples(int generation) {
  if (generation != generation_) return;
  if (current().noAudio) {
    CaptionState s = current();
    s.noAudio = false;
    setState(s);
  }
  if (current().phase != CaptionPhase::running) return;
  const auto alive = alive_;
  silenceTimer_ = services().clock().after(kCaptionSilentAfter, [this, alive, generation] {
    if (!*alive || generation != generation_ || current().phase != CaptionPhase::running) return;
    CaptionState s = current();
    s.noAudio = true;
    setState(s);
  });
}

QCoro::Task<void> CaptionController::teardown(std::optional<SpeechModel> keep) {
  const auto alive = alive_;
  // An empty keep differs from any model, so it cancels whatever is downloading.
  if (downloading_ && downloading_ != keep) {
    services().cancelDownload(*downloading_);
    downloading_.reset();
  }
  clearTimer_.reset();
  silenceTimer_.reset();
  QObject::disconnect(feedConnection_);
  QObject::disconnect(captionConnection_);
  QObject::disconnect(listenConnection_);
  // Moving the tap out empties tap_ before the wait, so an overlapping teardown cannot dispose of
  // it again.
  if (std::unique_ptr<AudioTapHandle> tap = std::move(tap_)) {
    auto disposing = tap->dispose();
    co_await disposing;
    if (!*alive) co_return;
  }
  if (std::shared_ptr<SpeechWorkerHandle> worker = std::move(worker_)) worker->stop();
}

// The destructor cannot await, so this variant hands the tap to a coroutine that owns it. The
// pointer goes in as a parameter because captures would die with the temporary lambda.
void CaptionController::teardownNow() {
  if (downloading_ && services_) services_->cancelDownload(*downloading_);
  clearTimer_.reset();
  silenceTimer_.reset();
  QObject::disconnect(feedConnection_);
  QObject::disconnect(captionConnection_);
  QObject::disconnect(listenConnection_);
  if (tap_) {
    AudioTapHandle *raw = tap_.release();
    // The tap ends its player on its own; it is deleted once that is done.
    [](AudioTapHandle *t) -> QCoro::Task<void> {
      std::unique_ptr<AudioTapHandle> owned(t);
      co_await owned->dispose();
    }(raw);
  }
  if (worker_) worker_->stop();
  worker_.reset();
}

void ScopeCaptionFollower::follow(const StreamLink &link) {
  detach(scope_.notifier(captionControllerProvider).follow(link));
}

void ScopeCaptionFollower::stop() {
  auto &controller = scope_.notifier(captionControllerProvider);
  // The controller's own stop keeps the player link, so it is cleared here, where the player
  // itself closes.
  controller.setPlayerLink(std::nullopt);
  detach(controller.stop());
}

}  // namespace solvane
