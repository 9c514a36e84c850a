#pragma once

// IsolateStreamChecker: a StreamChecker whose checks run on a worker thread
// of their own ("link-checker"), which drives one curl multi handle, so that
// a scan's probes never queue behind other downloads and no check work runs
// on the calling thread. The worker starts with the first check and serves
// every check of this object; it shares nothing with the caller: requests
// and verdicts are copied across, paired by sequence number.
//
// Use it from one thread (the one that created it); its futures complete
// there, through that thread's event loop. A disposed checker is not used
// again: make a new one per scan.

#include "data/health/link_checker.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <map>
#include <memory>

class QObject;

namespace solvane {

class IsolateStreamChecker : public StreamChecker {
 public:
  static constexpr char kWorkerName[] = "link-checker";

  // Starts nothing.
  IsolateStreamChecker();
  IsolateStreamChecker(std::chrono::milliseconds requestTimeout, std::chrono::milliseconds slowThreshold);
  // Disposes, then waits for the stopped worker to end.
  ~IsolateStreamChecker() override;

  // Never fails while the worker runs. When the worker cannot be started the
  // future fails with that error, and so does every later check. After
  // dispose: unknown "stopped" at once.
  [[nodiscard]] QFuture<CheckResult> check(const QString &url, const TextHeaders &headers = {}) override;

  // Stops the worker without waiting for it and settles every pending check
  // at once as unknown "stopped"; replies that arrive later are dropped and
  // nothing reaches the caller any more.
  void dispose();

  // The number the next check gets (0 for the first).
  [[nodiscard]] int nextSequence() const { return nextSequence_; }
  [[nodiscard]] int pendingCount() const { return static_cast<int>(pending_.size()); }

  struct ReplyPort;

 private:
  void start();
  void settle(int sequence, CheckResult result);

  std::unique_ptr<HttpThread> worker_;
  std::shared_ptr<StreamChecker> workerChecker_;  // used on the worker thread only
  std::shared_ptr<ReplyPort> replyPort_;
  std::unique_ptr<QObject> receiver_;
  std::exception_ptr startError_;
  std::map<int, QPromise<CheckResult>> pending_;
  int nextSequence_ = 0;
  bool disposed_ = false;
};

}  // namespace solvane
