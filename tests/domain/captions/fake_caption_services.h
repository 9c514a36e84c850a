/*
 * Stands in for the speech worker, audio tap, model downloads, preferences and timers, so a test
 * decides when each waiting step ends. A test sets flags on the services object, drives it with
 * the control methods at the end of the class, then reads the counters and lists. A download stays
 * pending until it is finished or failed, a held worker start until its gate opens, and a timer
 * until the clock is advanced.
 */
#pragma once

// Fakes of everything the captions controller uses, with a manual clock.

#include "core/http/http_client.h"
#include "domain/captions/caption_services.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace solvane::test {

class ManualClock : public CaptionClock {
 public:
  // The caller owns the token and the entry keeps only a weak reference, so dropping the token
  // cancels the timer.
  Token after(std::chrono::milliseconds delay, std::function<void()> fire) override {
    auto token = std::make_shared<int>(0);
    timers_.push_back({now_ + delay, token, std::move(fire)});
    return token;
  }
  // Time jumps to its final value before any callback runs, and due timers fire in the order they
  // were added, not by due time. During advance(250) from zero, a callback that arms a 100 ms
  // timer gets a due time of 350, so that timer waits for a later call.
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (bool fired = true; fired;) {
      fired = false;
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->at > now_) continue;
        // The entry leaves the list before its callback runs, because the callback may add timers
        // and invalidate the iterator; the scan then restarts from the front.
        auto entry = std::move(*it);
        timers_.erase(it);
        if (!entry.token.expired()) entry.fire();
        fired = true;
        break;
      }
    }
  }

 private:
  struct Entry {
    std::chrono::milliseconds at;
    std::weak_ptr<int> token;
    std::function<void()> fire;
  };
  std::chrono::milliseconds now_{0};
  std::vector<Entry> timers_;
};

class FakeWorker : public SpeechWorkerHandle {
 public:
  void feed(const QVector<float> &samples) override { fed += samples.size(); }
  void stop() override { stopped = true; }
  qsizetype fed = 0;
  bool stopped = false;
};

// Registers itself for its lifetime, so the registry lists the taps that still exist and must
// outlive them.
class FakeTap : public AudioTapHandle {
 public:
  explicit FakeTap(std::vector<FakeTap *> *registry, bool fail) : registry_(registry), fail_(fail) {
    registry_->push_back(this);
  }
  ~FakeTap() override { std::erase(*registry_, this); }
  QCoro::Task<void> start(QString u, RequestHeaders h) override {
    url = u;
    headers = h;
    // The arguments are already recorded, so a test can check them after a failed start; thrown
    // inside a coroutine, the error reaches whoever awaits the task.
    if (fail_) throw Error(QStringLiteral("no audio device"));
    co_return;
  }
  QCoro::Task<void> stop() override { co_return; }
  QCoro::Task<void> dispose() override {
    disposed = true;
    co_return;
  }
  QString url;
  RequestHeaders headers;
  bool disposed = false;

 private:
  std::vector<FakeTap *> *registry_;
  bool fail_;
};

class FakeCaptionServices : public CaptionServices {
 public:
  struct Download {
    QPromise<SpeechModelFiles> promise;
    std::vector<Progress> listeners;
  };

  std::optional<SpeechModelFiles> installedModel(SpeechModel model) override {
    if (!installed[model]) return std::nullopt;
    return filesOf(model);
  }
  // Requests for a model that is already downloading share one promise: downloadsStarted stays the
  // same and only the listener is added.
  QFuture<SpeechModelFiles> downloadModel(SpeechModel model, Progress progress) override {
    auto &d = downloads[model];
    if (!d) {
      d = std::make_shared<Download>();
      d->promise.start();
      ++downloadsStarted;
    }
    d->listeners.push_back(std::move(progress));
    return d->promise.future();
  }
  void cancelDownload(SpeechModel model) override {
    ++cancels;
    fail(model, HttpException(HttpErrorKind::cancelled, QStringLiteral("cancelled")));
  }
  QFuture<void> deleteModels() override {
    ++deletes;
    installed.clear();
    return QtFuture::makeReadyFuture();
  }
  QStringList discardUnloadable(SpeechModel model, const QString &why) override {
    discarded.push_back({model, why});
    return {QStringLiteral("vad")};
  }
  QCoro::Task<std::shared_ptr<SpeechWorkerHandle>> startWorker(SpeechModelFiles) override {
    auto worker = std::make_shared<FakeWorker>();
    workers.push_back(worker);
    if (holdWorkers) {
      auto gate = std::make_shared<QPromise<void>>();
      gate->start();
      gates.push_back(gate);
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    // Read after the gate, so a test can still set the failure while the start is held.
    if (!workerFailure.isEmpty()) throw Error(workerFailure);
    co_return worker;
  }
  std::unique_ptr<AudioTapHandle> makeTap() override { return std::make_unique<FakeTap>(&taps, failTap); }
  std::optional<QString> preference(CaptionPreference which) override {
    if (auto it = prefs.find(which); it != prefs.end()) return it->second;
    return std::nullopt;
  }
  QCoro::Task<void> setPreference(CaptionPreference which, QString value) override {
    prefs[which] = value;
    co_return;
  }
  CaptionClock &clock() override { return manualClock; }
  void log(const QString &line) override { logLines << line; }

  // Test controls.
  static SpeechModelFiles filesOf(SpeechModel m) {
    const QString n = speechModelName(m);
    return {n + "-e", n + "-d", n + "-t", "vad"};
  }
  void progress(SpeechModel model, std::optional<double> value) {
    for (auto &l : downloads[model]->listeners) l(value);
  }
  void finishDownload(SpeechModel model) {
    // The entry is gone and the model installed before the promise settles, so code resumed by the
    // result sees the new state.
    auto d = std::move(downloads[model]);
    downloads.erase(model);
    installed[model] = true;
    d->promise.addResult(filesOf(model));
    d->promise.finish();
  }
  template <class E>
  void fail(SpeechModel model, const E &error) {
    auto it = downloads.find(model);
    if (it == downloads.end()) return;
    auto d = std::move(it->second);
    downloads.erase(it);
    d->promise.setException(std::make_exception_ptr(error));
    d->promise.finish();
  }
  // The index counts held starts only, so it can differ from the worker's place in workers.
  void openGate(size_t i) { gates.at(i)->finish(); }

  std::map<SpeechModel, bool> installed;
  std::map<SpeechModel, std::shared_ptr<Download>> downloads;
  int downloadsStarted = 0;
  int cancels = 0;
  int deletes = 0;
  bool holdWorkers = false;
  QString workerFailure;
  bool failTap = false;
  std::vector<std::shared_ptr<FakeWorker>> workers;
  std::vector<std::shared_ptr<QPromise<void>>> gates;
  std::vector<FakeTap *> taps;
  std::vector<std::pair<SpeechModel, QString>> discarded;
  std::map<CaptionPreference, QString> prefs;
  ManualClock manualClock;
  QStringList logLines;
};

}  // namespace solvane::test
