#include "data/health/checker_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <mutex>
#include <utility>
#include <vector>

namespace solvane {

// The caller's receiving end. The worker queues each verdict under the lock
// and, when the queue was empty, posts one drain to the receiver. The queue,
// not the event, carries the verdicts, so the hand-over is ordered by this
// lock alone. Once closed, the port takes nothing and a drain still queued
// does nothing; a drain keeps the port alive while it runs, since a verdict's
// continuation may dispose of (or destroy) the checker.
struct IsolateStreamChecker::ReplyPort : std::enable_shared_from_this<ReplyPort> {
  std::mutex mutex;
  bool closed = false;                             // guarded by mutex
  std::vector<std::pair<int, CheckResult>> inbox;  // guarded by mutex
  QObject *receiver = nullptr;                     // lives on the caller's thread
  IsolateStreamChecker *owner = nullptr;

  void send(int sequence, CheckResult result) {
    std::lock_guard lock(mutex);
    if (closed) return;
    const bool wake = inbox.empty();
    inbox.emplace_back(sequence, std::move(result));
    // A bare event: nothing of ours travels through the event queue.
    if (wake) QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
  }

  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    inbox.clear();
  }

  // On the caller's thread.
  void drain() {
    const auto keep = shared_from_this();
    std::vector<std::pair<int, CheckResult>> replies;
    {
      std::lock_guard lock(mutex);
      replies.swap(inbox);
    }
    for (auto &[sequence, result] : replies) {
      {
        std::lock_guard lock(mutex);
        if (closed) return;
      }
      owner->settle(sequence, std::move(result));
    }
  }
};

namespace {

class ReplyReceiver : public QObject {
 public:
  explicit ReplyReceiver(std::shared_ptr<IsolateStreamChecker::ReplyPort> port) : port_(std::move(port)) {}

 protected:
  void customEvent(QEvent *) override { port_->drain(); }

 private:
  std::shared_ptr<IsolateStreamChecker::ReplyPort> port_;
};

CheckResult unknownResult(QString detail) {
  return {.status = HealthStatus::unknown, .detail = std::move(detail)};
}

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
  receiver_ = std::make_unique<ReplyReceiver>(replyPort_);
  replyPort_->receiver = receiver_.get();
  worker_ = std::make_unique<HttpThread>(QByteArray(kWorkerName));
  // The worker's client refers to its thread without owning it: this object
  // owns the thread and outlives everything that runs on it.
  HttpClientOptions options;
  options.thread = std::shared_ptr<HttpThread>(std::shared_ptr<void>(), worker_.get());
  workerChecker_ = std::make_shared<StreamChecker>(std::make_shared<HttpClient>(std::move(options)),
                                                   requestTimeout(), slowThreshold());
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
    const auto failed = [port, sequence](const std::exception_ptr &error) {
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
  if (replyPort_) replyPort_->close();
  // Later: this may run inside one of its own drains.
  if (receiver_) receiver_.release()->deleteLater();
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
