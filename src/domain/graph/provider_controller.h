#pragma once

// The base of the QML-facing controllers that show provider state. A
// subclass watches the providers its screen shows; any number of new values
// or failures in one event-loop turn become one call of update(), where it
// reads them with readSafely(). A read that fails (a build that threw, or an
// asynchronous value holding an error) puts the controller in the failed
// state, which the screen shows in place of its content: `failed` and
// `failureText`, the localised "data could not be opened" message naming the
// log file. The next update() that reads everything clears it.
//
//   class SourcesController : public ProviderController {
//     explicit SourcesController(ProviderScope *scope = ProviderScope::root(), QObject *parent = nullptr)
//         : ProviderController(scope, parent) {
//       watch(sourcesProvider);
//       recomputeNow();
//     }
//     void update() override {
//       if (const auto rows = readData(sourcesProvider)) ...;
//     }
//   };
//
// A controller made without the program's scope (ProviderScope::root() is
// null) has nothing to show and reports that as its failure.

#include "domain/providers/provider.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

class ProviderController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool failed READ failed NOTIFY failureChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY failureChanged)

 public:
  ~ProviderController() override;

  [[nodiscard]] bool failed() const { return static_cast<bool>(failure_); }
  [[nodiscard]] QString failureText() const;
  // The failure behind the failed state; null when not failed.
  [[nodiscard]] const std::exception_ptr &failure() const { return failure_; }

  // Runs a queued update now (tests; normally the event loop does).
  void flushUpdate();

 signals:
  void failureChanged();

 protected:
  // Binds to `scope`, which must outlive the controller.
  ProviderController(ProviderScope *scope, QObject *parent);

  // Null when the controller has no scope (it is then failed).
  [[nodiscard]] ProviderScope *scope() const { return scope_; }

  // New values and failures of `provider` queue one update().
  template <class P>
  void watch(const P &provider) {
    if (!scope_) return;
    try {
      subscriptions_.push_back(scope_->listen(
          provider, [this](const auto &, const auto &) { queueUpdate(); },
          [this](const std::exception_ptr &) { queueUpdate(); }));
    } catch (...) {
      // A failing first build still subscribes; anything else is kept as
      // the failure the next update shows.
      noteFailure(std::current_exception());
    }
  }

  // Keeps a subscription made some other way for the controller's life.
  void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

  // The provider's value, or none when it failed (the failure is shown).
  template <class P>
  std::optional<typename P::Value> readSafely(const P &provider) {
    if (!scope_) return std::nullopt;
    try {
      return scope_->read(provider);
    } catch (...) {
      noteFailure(std::current_exception());
      return std::nullopt;
    }
  }

  // The data of an asynchronous provider: null while loading, and null when
  // it failed (the failure is shown).
  template <class P>
    requires IsAsyncValue<typename P::Value>::value std::shared_ptr<const typename P::Value::ValueType>
    readData(const P &provider) {
      const auto value = readSafely(provider);
      if (!value) return nullptr;
      if (value->hasError()) noteFailure(value->error());
      return value->value();
    }

  // Queues one update() at the end of the current event-loop turn.
  void queueUpdate();
  // Runs update() at once (constructors, language changes).
  void recomputeNow();
  // Reads what the screen shows; called with the failure state cleared.
  virtual void update() = 0;
  // Marks the current update as failed (a failure found some other way).
  void noteFailure(std::exception_ptr e);

 private:
  void resolveLogFile();

  ProviderScope *scope_;
  std::vector<Subscription> subscriptions_;
  Subscription languageSubscription_;
  std::exception_ptr failure_;
  std::exception_ptr pending_;
  bool updating_ = false;
  bool queued_ = false;
  QString logFile_;
};

}  // namespace solvane
