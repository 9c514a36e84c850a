/*
 * Runs speech recognition in a child process and talks to it in frames over its standard input and
 * output. start() launches the process, sends the settings and returns a future that the ready
 * frame fulfils; a failed launch, an error frame, an exit, the timer or stop() fails it instead.
 * After that feed() sends samples, readFrames() turns caption frames into signals, and stop() asks
 * for the end and sets a deadline. keepAlive_ holds the worker through the handshake and again
 * after stop(); in between the caller's handle owns it.
 */
#include "data/speech/speech_worker.h"

#include "data/speech/worker/frames.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <atomic>

namespace solvane {

// The first match wins: the environment variable, a program beside this one, the installed place,
// then the build path. The first and last are returned unchecked, so a wrong path shows up only as
// a failed start.
QString speechWorkerProgram() {
  if (const QString env = qEnvironmentVariable("SOLVANE_SPEECH_WORKER"); !env.isEmpty()) return env;
  const QString beside =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("solvane-speech-worker"));
  if (QFileInfo(beside).isExecutable()) return beside;
#ifdef SOLVANE_SPEECH_WORKER_INSTALLED
  // An installed program: the worker's place relative to the program's folder.
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(SOLVANE_SPEECH_WORKER_INSTALLED));
  if (QFileInfo(installed).isExecutable()) return QDir::cleanPath(installed);
#endif
  return QStringLiteral(SOLVANE_SPEECH_WORKER_BUILD_PATH);
}

namespace {
std::atomic<int> gLiveWorkers{0};
}  // namespace

int SpeechWorker::liveCount() { return gLiveWorkers.load(); }

SpeechWorker::SpeechWorker(Token, SpeechWorkerOptions options) : options_(std::move(options)) {
  ++gLiveWorkers;
}

// Destroying the worker inside a slot of its own QProcess would delete the sender while it is
// still emitting. The moved reference dies with the queued call, in the event loop.
void SpeechWorker::releaseLater() {
  // Often called from our own slots: let go outside them.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [hold = std::move(keepAlive_)] {}, Qt::QueuedConnection);
}

SpeechWorker::~SpeechWorker() {
  --gLiveWorkers;
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(1000);
  }
}

QFuture<std::shared_ptr<SpeechWorker>> SpeechWorker::start(const SpeechModelFiles &files,
                                                           SpeechWorkerOptions options) {
  auto promise = std::make_shared<QPromise<std::shared_ptr<SpeechWorker>>>();
  promise->start();
  QFuture<std::shared_ptr<SpeechWorker>> future = promise->future();

  auto worker = std::make_shared<SpeechWorker>(Token{}, std::move(options));
  // The worker owns itself until the start succeeds or fails; otherwise it would be destroyed as
  // start() returns. The callbacks hold weak references, since strong ones would form a cycle with
  // it.
  worker->keepAlive_ = worker;
  std::weak_ptr<SpeechWorker> weak = worker;
  worker->failStart_ = [promise, weak](const QString &why) {
    if (promise->future().isFinished()) return;
    promise->setException(std::make_exception_ptr(Error(why)));
    promise->finish();
    if (auto self = weak.lock()) {
      self->completeStart_ = {};
      // This destroys the running callback with its captures, so from here on only the local
      // `self` may be used.
      self->failStart_ = {};
      if (self->process_->state() != QProcess::NotRunning) self->process_->kill();
      if (!self->stopping_) self->releaseLater();
    }
  };
  worker->completeStart_ = [promise, weak] {
    if (promise->future().isFinished()) return;
    if (auto self = weak.lock()) {
      promise->addResult(self);
      // From here the caller's handle owns it.
      self->keepAlive_.reset();
    }
    promise->finish();
  };

  auto *process = new QProcess(worker.get());
  worker->process_ = process;
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  SpeechWorker *raw = worker.get();
  connect(process, &QProcess::readyReadStandardOutput, raw, [raw] { raw->readFrames(); });
  connect(process, &QProcess::errorOccurred, raw, [raw](QProcess::ProcessError error) {
    // A process that failed to start emits no finished signal, so this is its one report.
    if (error == QProcess::FailedToStart && raw->failStart_)
      raw->failStart_(QStringLiteral("speech worker did not start: ") + raw->process_->errorString());
  });
  connect(process, &QProcess::finished, raw, [raw](int code, QProcess::ExitStatus status) {
    // An error frame may still be unread at exit; read first, its text becomes the failure and the
    // general message below is skipped.
    raw->readFrames();
    if (raw->failStart_) {
      // SpeechModelStore::discardUnloadable() looks for these words.
      raw->failStart_(
          status == QProcess::CrashExit
              ? QStringLiteral("speech worker crashed while loading the models")
              : QStringLiteral("speech worker ended while loading the models (exit code %1)").arg(code));
    }
    raw->handshakeTimer_->stop();
    emit raw->finished();
    if (raw->keepAlive_) raw->releaseLater();
  });

  worker->handshakeTimer_ = new QTimer(worker.get());
  worker->handshakeTimer_->setSingleShot(true);
  connect(worker->handshakeTimer_, &QTimer::timeout, raw, [raw] {
    if (raw->failStart_) raw->failStart_(QStringLiteral("speech worker did not answer in time"));
  });
  worker->handshakeTimer_->start(worker->options_.handshakeTimeout);

  QJsonObject fileMap;
  const auto map = files.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) fileMap.insert(it.key(), it.value());
  const QJsonObject message{{QStringLiteral("files"), fileMap},
                            {QStringLiteral("task"), worker->options_.task},
                            {QStringLiteral("language"), worker->options_.language},
                            {QStringLiteral("threads"), worker->options_.threads},
                            {QStringLiteral("libraryFolder"), worker->options_.libraryFolder}};
  const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
  const QString program =
      worker->options_.program.isEmpty() ? speechWorkerProgram() : worker->options_.program;
  // The signals are connected by now, as a failed start may be reported at once. The start frame
  // need not wait for the process: QProcess buffers it.
  process->start(program, {}, QIODevice::ReadWrite);
  process->write(
      QByteArray::fromStdString(speech::encodeFrame(speech::FrameKind::start, json.toStdString())));
  return future;
}

void SpeechWorker::readFrames() {
  pending_ += process_->readAllStandardOutput();
  while (pending_.size() >= static_cast<qsizetype>(speech::kFrameHeader)) {
    const std::uint32_t n = speech::frameLength(pending_.constData());
    if (n > speech::kMaxFramePayload) {
      // With a length beyond the limit the next frame's start is unknown, so the stream is given
      // up.
      process_->kill();
      pending_.clear();
      return;
    }
    const qsizetype total = static_cast<qsizetype>(speech::kFrameHeader + n);
    // Output arrives in arbitrary pieces: a frame with 10 payload bytes of which 7 are here stays
    // in pending_ until a later read completes it.
    if (pending_.size() < total) return;
    const auto kind = static_cast<speech::FrameKind>(pending_[4]);
    const QString text = QString::fromUtf8(pending_.mid(static_cast<qsizetype>(speech::kFrameHeader), n));
    pending_.remove(0, total);
    switch (kind) {
      case speech::FrameKind::ready:
        if (completeStart_) {
          ready_ = true;
          handshakeTimer_->stop();
          // Moved out first so that the callback survives the clearing; failStart_ is emptied so
          // that a later exit does not count as a failed start.
          auto complete = std::move(completeStart_);
          completeStart_ = {};
          failStart_ = {};
          complete();
        }
        break;
      case speech::FrameKind::error:
        // After the handshake an error is ignored.
        if (failStart_) failStart_(text);
        break;
      case speech::FrameKind::caption:
        if (ready_ && !stopping_) emit caption(text);
        break;
      default: break;
    }
  }
}

void SpeechWorker::feed(const QVector<float> &samples) {
  if (stopping_ || !process_ || process_->state() != QProcess::Running || samples.isEmpty()) return;
  // Sent as raw floats: 1600 samples of 4 bytes make a payload of 6400 bytes.
  const std::string_view bytes(reinterpret_cast<const char *>(samples.constData()),
                               static_cast<std::size_t>(samples.size()) * sizeof(float));
  process_->write(QByteArray::fromStdString(speech::encodeFrame(speech::FrameKind::samples, bytes)));
}

void SpeechWorker::stop() {
  if (stopping_ || !process_) return;
  stopping_ = true;
  if (failStart_) failStart_(QStringLiteral("speech worker stopped"));
  if (process_->state() == QProcess::NotRunning) {
    // No finished signal will come to release the worker, so it happens here.
    if (keepAlive_) releaseLater();
    return;
  }
  // The caller may let go of its handle now: the end takes its time.
  keepAlive_ = shared_from_this();
  process_->write(QByteArray::fromStdString(speech::encodeFrame(speech::FrameKind::stop, {})));
  // Takes effect once the buffered stop frame has been written.
  process_->closeWriteChannel();
  // Whatever it is doing (a long decode), it ends within the grace period.
  QTimer::singleShot(options_.forcedEndAfterStop, process_, [p = process_] {
    if (p->state() != QProcess::NotRunning) p->kill();
  });
}

bool SpeechWorker::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 SpeechWorker::processId() const { return process_ ? process_->processId() : 0; }

}  // namespace solvane
