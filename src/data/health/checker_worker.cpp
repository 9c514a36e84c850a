#include "data/health/checker_worker.h"

#include <QObject>

#include <mutex>

namespace solvane {

// The caller's receiving end. The worker posts each verdict to the receiver
// under the lock; closing it deletes the receiver under the same lock, which
// also drops the verdicts already posted.
struct IsolateStreamChecker::ReplyPort {
  std::mutex mutex;
  QObject *receiver = nullptr;  // guarded by mutex; none once closed
  IsolateStreamChecker *owner = nullptr;

  void send(int sequence, CheckResult result) {
    std::lock_guard lock(mutex);
    if (!receiver) return;
    QMetaObject::invokeMethod(
        receiver, [owner = owner, sequence, r = std::move(result)]() mutable { owner->settle(sequence, std::move(r)); },
        Qt::QueuedConnection);
  }
};

namespace {

CheckResult unknownResult(QString detail) { return {.status = HealthStatus::unknown, .detail = std::move(detail)}; }

QFuture<CheckResult> ready(CheckResult r) { return QtFuture::makeReadyFuture(std::move(r)); }

}  // namespace

IsolateStreamChecker::IsolateStreamChecker() : IsolateStreamChecker(kRequestTimeout, kSlowThreshold) {}

IsolateStreamChecker::IsolateStreamChecker(std::chrono::milliseconds requestTimeout,
                                           std::chrono::milliseconds slowThreshold)
    : StreamChecker(NoClient{}, requestTimeout, slowThreshold) {}

IsolateStreamChecker::~IsolateStreamChecker() {
  dispose();
  worker_.reset();  // waits for the stopped thread; its checks have all ended then
}

void IsolateStreamChecker::start() {
  replyPort_ = std::make_shared<ReplyPort>();
  replyPort_->owner = this;
  receiver_ = std::make_unique<QObject>();
  replyPort_->receiver = receiver_.get();
  worker_ = std::make_unique<HttpThread>(QByteArray(kWorkerName));
  // The worker's client refers to its thread without owning it: this object
  // owns the thread and outlives everything that runs on it.
  HttpClientOptions options;
  options.thread = std::shared_ptr<HttpThread>(std::shared_ptr<void>(), worker_.get());
  workerChecker_ =
      std::make_shared<StreamChecker>(std::make_shared<HttpClient>(std::move(options)), requestTimeout(), slowThreshold());
}

QFuture<CheckResult> IsolateStreamChecker::check(const QString &url, const TextHeaders &headers) {
  if (disposed_) return ready(unknownResult(QStringLiteral("stopped")));
  if (!worker_ && !startError_) {
    try {
      start();
    } catch (...) {
      startError_ = std::current_exception();
      worker_.reset();
    }
  }
  if (startError_) return QtFuture::makeExceptionalFuture<CheckResult>(startError_);

  const int sequence = nextSequence_++;
  QPromise<CheckResult> promise;
  promise.start();
  QFuture<CheckResult> future = promise.future();
  pending_.emplace(sequence, std::move(promise));

  worker_->post([checker = workerChecker_, port = replyPort_, sequence, url, headers] {
    // A failure inside the worker becomes an unknown verdict with its text.
    const auto failed = [&](const std::exception_ptr &error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception &e) {
        port->send(sequence, unknownResult(QString::fromUtf8(e.what())));
      } catch (...) {
        port->send(sequence, unknownResult(QStringLiteral("check failed")));
      }
    };
    QFuture<CheckResult> running;
    try {
      running = checker->check(url, headers);
    } catch (...) {
      return failed(std::current_exception());
    }
    running.then([port, sequence, failed](const QFuture<CheckResult> &done) {
      try {
        port->send(sequence, done.result());
      } catch (...) {
        failed(std::current_exception());
      }
    });
  });
  return future;
}

void IsolateStreamChecker::settle(int sequence, CheckResult result) {
  const auto it = pending_.find(sequence);
  if (it == pending_.end()) return;  // no longer pending: dropped
  QPromise<CheckResult> promise = std::move(it->second);
  pending_.erase(it);
  promise.addResult(std::move(result));
  promise.finish();
}

void IsolateStreamChecker::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (worker_) worker_->stop();
  if (replyPort_) {
    std::lock_guard lock(replyPort_->mutex);
    replyPort_->receiver = nullptr;
    receiver_.reset();
  }
  // Settling may run the callers' continuations at once, and they may call
  // check again: take the map first.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto &[sequence, promise] : pending) {
    promise.addResult(unknownResult(QStringLiteral("stopped")));
    promise.finish();
  }
}

}  // namespace solvane
