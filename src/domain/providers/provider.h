#pragma once

// The provider kernel: named, lazily created, observable values shared by the
// whole program, owned by one ProviderScope for the life of the process.
//
// Kinds of provider (all declared once, at namespace scope, usually `extern`
// in a header and defined in the .cpp):
//
//   // A value, or a value derived from others. `watch` makes a dependency:
//   // when a watched provider publishes a new value, this one is recomputed
//   // once, at the end of the current event-loop turn (however many inputs
//   // changed). `read` takes the current value without a dependency.
//   const Provider<QualityRules> qualityRulesProvider("qualityRules", [](Ref &ref) {
//     return QualityRules{ref.watch(minQualityProvider), ref.watch(maxLoadMsProvider)};
//   });
//
//   // A stream: loading until the first value, then data or error. The build
//   // subscribes to something that delivers values; `bindWatch` adapts a
//   // database watch (anything with onData/onError callbacks).
//   const StreamProvider<std::vector<Source>> sourcesProvider("sources",
//       [](Ref &ref, StreamSink<std::vector<Source>> sink) {
//         bindWatch(ref, sink, ref.watch(databaseProvider)->watchSources());
//       });
//
//   // A coroutine job: loading until it completes, then data or error.
//   // Invalidating it and reading it again runs it again. Only what it
//   // watches before its first suspension is a dependency; afterwards `watch`
//   // acts as `read`. A job must not outlive its scope (the program's scope
//   // lives until the process ends).
//   const FutureProvider<Unit> startupProvider("startup", [](Ref &ref) -> QCoro::Task<Unit> {
//     co_await ...;
//     co_return Unit{};
//   });
//
//   // A notifier: state plus operations. The class derives from Notifier<S>,
//   // builds its first state in build() and changes it with setState().
//   class TvModeSetting : public Notifier<bool> {
//    public:
//     QFuture<void> set(bool on);
//    protected:
//     bool build() override;
//   };
//   const NotifierProvider<TvModeSetting> tvModeProvider("tvMode");
//
// Using them:
//
//   ProviderScope scope({databaseProvider.overrideWithValue(db), ...});
//   bool tv = scope.read(isTvProvider);
//   scope.notifier(tvModeProvider).set(true);
//   Subscription s = scope.listen(channelsProvider,
//       [this](const auto &previous, const auto &next) { ... },   // previous: std::optional
//       [this](std::exception_ptr failure) { ... });               // optional
//
// Overrides (the injected roots, fakes in tests) replace a body in one scope:
// `overrideWithValue(v)` and `overrideWith(build)` for values, streams and
// jobs; `overrideWith([] { return std::make_unique<FakeNotifier>(); })` for
// notifiers. `whenSettled(scope, p)` gives a future of an asynchronous
// provider's first non-loading value.
//
// A QML-facing controller derives from ProviderController
// (app/state/provider_controller.h): it watches providers, turns their
// changes and failures into one update per event-loop turn, reads them
// without letting a failure escape, and shows a failure as its state; it
// calls notifier operations for its Q_INVOKABLE methods.
//
// Published values are immutable. A provider of T publishes
// std::shared_ptr<const T>, except scalars (bool, int, enums, raw pointers),
// std::shared_ptr<U> (a shared service object) and AsyncValue<U>, which are
// published as they are (`Published<T>`). A build may return T or an
// existing Published<T> (to share a value unchanged).
//
// A new value reaches watchers and listeners only when it differs from the
// previous one: by value for scalars, by identity for everything else.
// Listeners of notifiers are called at once, inside setState; derived values
// follow at the end of the event-loop turn (ProviderScope::flush runs that
// step immediately, for tests), but a read never sees a stale value: a
// provider whose inputs changed is rebuilt when it is read. A provider whose
// build throws holds the failure; reading or watching it rethrows, so
// failures travel down the graph, and its listeners' error callbacks are
// called. Everything runs on the user-interface thread.

#include "domain/providers/async_value.h"

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QPromise>
#include <QString>

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;

namespace solvane {

class ProviderScope;
class ProviderBase;
class Ref;
template <class N>
class NotifierProvider;

// The failure of a provider whose body must be replaced by an override.
class UnimplementedError : public Error {
 public:
  explicit UnimplementedError(const char *message) : Error(QString::fromUtf8(message)) {}
  void raise() const override { throw *this; }
  [[nodiscard]] UnimplementedError *clone() const override { return new UnimplementedError(*this); }
};

template <class T>
struct ProviderValueTraits {
  using type = std::shared_ptr<const T>;
};
template <class T>
  requires std::is_scalar_v<T>
struct ProviderValueTraits<T> {
  using type = T;
};
template <class U>
struct ProviderValueTraits<std::shared_ptr<U>> {
  using type = std::shared_ptr<U>;
};
template <class U>
struct ProviderValueTraits<AsyncValue<U>> {
  using type = AsyncValue<U>;
};
template <class T>
using Published = typename ProviderValueTraits<T>::type;

namespace detail {

class ElementBase;
template <class V>
class Element;

template <class T, class R>
Published<T> publish(R &&r) {
  using P = Published<T>;
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, P>) {
    return std::forward<R>(r);
  } else if constexpr (std::is_same_v<P, std::shared_ptr<const T>> && !std::is_convertible_v<R &&, P>) {
    return std::make_shared<const T>(std::forward<R>(r));
  } else {
    return P(std::forward<R>(r));
  }
}

template <class V>
bool samePublished(const V &a, const V &b) {
  if constexpr (IsAsyncValue<V>::value) {
    return a.sameAs(b);
  } else {
    return a == b;  // scalars by value, shared pointers by identity
  }
}

struct ListenerRecordBase {
  bool active = true;
};

void reportListenerFailure(const char *provider, std::exception_ptr e) noexcept;

}  // namespace detail

// One registration of a listener; removes it when destroyed or cancelled.
// Outliving the scope is harmless.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::weak_ptr<detail::ListenerRecordBase> record) : record_(std::move(record)) {}
  Subscription(Subscription &&) noexcept = default;
  Subscription &operator=(Subscription &&o) noexcept {
    if (this != &o) {
      cancel();
      record_ = std::move(o.record_);
    }
    return *this;
  }
  Subscription(const Subscription &) = delete;
  Subscription &operator=(const Subscription &) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto r = record_.lock()) r->active = false;
    record_.reset();
  }

 private:
  std::weak_ptr<detail::ListenerRecordBase> record_;
};

// A replacement body for one provider in one scope (injected roots, fakes).
class Override {
 public:
  using Factory = std::function<std::unique_ptr<detail::ElementBase>(ProviderScope &)>;
  Override(const ProviderBase &provider, Factory factory)
      : provider_(&provider), factory_(std::move(factory)) {}
  [[nodiscard]] const ProviderBase *provider() const { return provider_; }
  [[nodiscard]] const Factory &factory() const { return factory_; }

 private:
  const ProviderBase *provider_;
  Factory factory_;
};

class ProviderBase {
 public:
  explicit ProviderBase(const char *name) : name_(name) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase &) = delete;
  ProviderBase &operator=(const ProviderBase &) = delete;

  [[nodiscard]] const char *name() const { return name_; }
  [[nodiscard]] virtual std::unique_ptr<detail::ElementBase> createElement(ProviderScope &scope) const = 0;

 private:
  const char *name_;
};

namespace detail {

// The live state of one provider in one scope.
class ElementBase {
 public:
  ElementBase(ProviderScope &scope, const ProviderBase &provider);
  virtual ~ElementBase();
  ElementBase(const ElementBase &) = delete;
  ElementBase &operator=(const ElementBase &) = delete;

  [[nodiscard]] const ProviderBase &provider() const { return provider_; }
  [[nodiscard]] ProviderScope &scope() const { return scope_; }
  [[nodiscard]] Ref &ref() { return *ref_; }
  [[nodiscard]] bool isBuilding() const { return building_; }
  [[nodiscard]] bool isDirty() const { return dirty_; }
  [[nodiscard]] bool isStale() const { return stale_; }
  [[nodiscard]] int depth() const { return depth_; }
  [[nodiscard]] bool hasDependents() const { return !dependents_.empty(); }
  [[nodiscard]] virtual bool hasListeners() const = 0;

  // Builds on first use, after invalidation and after a change of a watched
  // input, bringing the inputs up to date first when one further up changed.
  void ensureBuilt();
  void rebuild();
  // Needs a build; everything downstream may be stale until its inputs are
  // brought up to date.
  void markDirty();
  void addDependency(ElementBase &dependency);
  void addDisposer(std::function<void()> f) { disposers_.push_back(std::move(f)); }
  // Runs the disposers of the current build (before a rebuild, at scope end).
  void dispose();
  // Called by a typed element when it published something new.
  void didChange();

 protected:
  virtual void runBuild() = 0;

 private:
  void dropDependencies();
  void markDependentsStale();
  void refreshDependencies();

  ProviderScope &scope_;
  const ProviderBase &provider_;
  std::unique_ptr<Ref> ref_;
  std::vector<ElementBase *> dependencies_;
  std::vector<ElementBase *> dependents_;
  std::vector<std::function<void()>> disposers_;
  bool built_ = false;
  bool dirty_ = false;
  // An input further up was changed or invalidated: this one is rebuilt only
  // if, once its own inputs are up to date, one of them published anew.
  bool stale_ = false;
  bool building_ = false;
  int depth_ = 0;
};

template <class V>
class Element : public ElementBase {
 public:
  using Value = V;
  using Listener = std::function<void(const std::optional<V> &previous, const V &next)>;
  using ErrorListener = std::function<void(std::exception_ptr error)>;

  using ElementBase::ElementBase;

  // The current value; rethrows the failure of the last build.
  const V &get() {
    ensureBuilt();
    if (error_) std::rethrow_exception(error_);
    if (!value_) {
      throw std::logic_error(std::string("provider read while it is being built (a cycle?): ") +
                             provider().name());
    }
    return *value_;
  }
  [[nodiscard]] const std::optional<V> &current() const { return value_; }

  void set(V v) {
    if (value_ && !error_ && samePublished(*value_, v)) return;
    std::optional<V> previous = std::move(value_);
    value_ = std::move(v);
    error_ = nullptr;
    // Dependents first, so a listener that reads one gets it recomputed.
    didChange();
    notifyListeners(previous);
  }
  void fail(std::exception_ptr e) {
    value_.reset();
    error_ = std::move(e);
    didChange();
    notifyFailure();
  }

  Subscription listen(Listener f, ErrorListener onError, bool fireImmediately) {
    ensureBuilt();
    auto record = std::make_shared<Record>();
    record->callback = std::move(f);
    record->onError = std::move(onError);
    listeners_.push_back(record);
    if (fireImmediately && value_) invoke(*record, std::nullopt, *value_);
    if (fireImmediately && error_) invokeError(*record, error_);
    return Subscription(record);
  }

  [[nodiscard]] bool hasListeners() const override {
    for (const auto &r : listeners_) {
      if (r->active) return true;
    }
    return false;
  }

 private:
  struct Record : ListenerRecordBase {
    Listener callback;
    ErrorListener onError;
  };

  void invokeError(Record &r, const std::exception_ptr &e) {
    if (!r.onError) return;
    try {
      r.onError(e);
    } catch (...) {
      reportListenerFailure(provider().name(), std::current_exception());
    }
  }

  void notifyFailure() {
    std::erase_if(listeners_, [](const auto &r) { return !r->active; });
    const auto snapshot = listeners_;
    const std::exception_ptr e = error_;
    for (const auto &r : snapshot) {
      if (r->active) invokeError(*r, e);
    }
  }

  void invoke(Record &r, const std::optional<V> &previous, const V &next) {
    try {
      r.callback(previous, next);
    } catch (...) {
      reportListenerFailure(provider().name(), std::current_exception());
    }
  }

  void notifyListeners(const std::optional<V> &previous) {
    std::erase_if(listeners_, [](const auto &r) { return !r->active; });
    if (listeners_.empty()) return;
    const auto snapshot = listeners_;
    const V next = *value_;
    for (const auto &r : snapshot) {
      if (r->active) invoke(*r, previous, next);
    }
  }

  std::optional<V> value_;
  std::exception_ptr error_;
  std::vector<std::shared_ptr<Record>> listeners_;
};

template <class P>
using ElementOf = Element<typename P::Value>;

}  // namespace detail

// Given to every build: reads and watches other providers, registers clean-up.
// A notifier keeps its Ref for its operations; outside a build `watch` acts
// as `read`.
class Ref {
 public:
  explicit Ref(detail::ElementBase &owner) : owner_(owner) {}

  template <class P>
  typename P::Value watch(const P &provider);
  template <class P>
  typename P::Value read(const P &provider);
  template <class N>
  N &notifier(const NotifierProvider<N> &provider);
  // A listener for the life of the current build.
  template <class P>
  void listen(const P &provider, typename detail::ElementOf<P>::Listener f);
  // Runs before the next build of this provider and when the scope ends.
  void onDispose(std::function<void()> f) { owner_.addDisposer(std::move(f)); }
  void invalidate(const ProviderBase &provider);
  void invalidateSelf() { owner_.markDirty(); }
  [[nodiscard]] ProviderScope &scope() const { return owner_.scope(); }

 private:
  detail::ElementBase &owner_;
};

class ProviderScope {
 public:
  explicit ProviderScope(std::vector<Override> overrides = {});
  ~ProviderScope();
  ProviderScope(const ProviderScope &) = delete;
  ProviderScope &operator=(const ProviderScope &) = delete;

  // The program's scope (set by the start-up code); null before.
  [[nodiscard]] static ProviderScope *root();
  static void setRoot(ProviderScope *scope);

  template <class P>
  typename P::Value read(const P &provider) {
    return element(provider).get();
  }
  template <class N>
  N &notifier(const NotifierProvider<N> &provider);
  // `f(previous, next)` on every new value; `previous` is empty the first time.
  // `onError(e)` when a build fails (a later read rethrows `e`); with
  // `fireImmediately` a failure already held is reported at once.
  template <class P>
  Subscription listen(const P &provider, typename detail::ElementOf<P>::Listener f,
                      bool fireImmediately = false) {
    return element(provider).listen(std::move(f), {}, fireImmediately);
  }
  template <class P>
  Subscription listen(const P &provider, typename detail::ElementOf<P>::Listener f,
                      typename detail::ElementOf<P>::ErrorListener onError, bool fireImmediately = false) {
    return element(provider).listen(std::move(f), std::move(onError), fireImmediately);
  }
  // Marks the provider for a fresh build: at the end of this turn when
  // something observes it, else at its next read. Nothing when never created.
  void invalidate(const ProviderBase &provider);
  template <class P>
  typename P::Value refresh(const P &provider) {
    invalidate(provider);
    return read(provider);
  }
  [[nodiscard]] bool exists(const ProviderBase &provider) const { return elements_.contains(&provider); }
  // Runs every pending recomputation now (normally a queued event does).
  void flush();
  // Expires when the scope ends. A job that waits holds it and checks it
  // before it touches the scope again: a closed window's scope can end
  // while one of its loads is still out.
  [[nodiscard]] std::weak_ptr<const void> lifetime() const { return lifetime_; }

  // Internal.
  template <class P>
  detail::ElementOf<P> &element(const P &provider) {
    return static_cast<detail::ElementOf<P> &>(elementBase(provider));
  }
  detail::ElementBase &elementBase(const ProviderBase &provider);
  void scheduleRebuild(detail::ElementBase &element);

 private:
  std::unordered_map<const ProviderBase *, Override::Factory> overrides_;
  std::unordered_map<const ProviderBase *, std::unique_ptr<detail::ElementBase>> elements_;
  std::vector<detail::ElementBase *> pending_;
  std::unique_ptr<QObject> context_;  // target of the queued flush
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
  bool flushQueued_ = false;
  bool destroying_ = false;
};

// ---------------------------------------------------------------------------
// Value and derived providers.

template <class T>
class Provider : public ProviderBase {
 public:
  using Value = Published<T>;
  using Build = std::function<Value(Ref &)>;

  template <class F>
    requires std::invocable<F &, Ref &> Provider(const char *name, F build)
        : ProviderBase(name), build_(wrap(std::move(build))) {}

    [[nodiscard]] Override overrideWithValue(Value v) const {
      return overrideWith([v](Ref &) { return v; });
    }
    // The same, from a plain value of a shared type.
    [[nodiscard]] Override overrideWithValue(T v) const requires(!std::is_same_v<Value, T>) {
      return overrideWithValue(Value(std::make_shared<const T>(std::move(v))));
    }
    template <class F>
    [[nodiscard]] Override overrideWith(F build) const {
      return Override(*this, [b = wrap(std::move(build)), this](ProviderScope &s) {
        return std::unique_ptr<detail::ElementBase>(new ProviderElement(s, *this, b));
      });
    }
    [[nodiscard]] std::unique_ptr<detail::ElementBase> createElement(ProviderScope &s) const override {
      return std::make_unique<ProviderElement>(s, *this, build_);
    }

   private:
    template <class F>
    static Build wrap(F f) {
      return [f = std::move(f)](Ref &ref) mutable -> Value { return detail::publish<T>(f(ref)); };
    }

    class ProviderElement final : public detail::Element<Value> {
     public:
      ProviderElement(ProviderScope &s, const ProviderBase &p, Build b)
          : detail::Element<Value>(s, p), build_(std::move(b)) {}

     protected:
      void runBuild() override {
        try {
          this->set(build_(this->ref()));
        } catch (...) {
          this->fail(std::current_exception());
        }
      }

     private:
      Build build_;
    };

    Build build_;
};

// ---------------------------------------------------------------------------
// Stream providers.

template <class T>
class StreamSink;

namespace detail {
template <class T>
struct SinkState {
  Element<AsyncValue<T>> *element = nullptr;  // null once the build is disposed
};
}  // namespace detail

// Where a stream provider's build delivers its values. Copyable; inert once
// the provider was rebuilt or the scope ended.
template <class T>
class StreamSink {
 public:
  explicit StreamSink(std::shared_ptr<detail::SinkState<T>> state) : state_(std::move(state)) {}

  void data(std::shared_ptr<const T> v) const {
    if (auto *e = state_->element) e->set(AsyncValue<T>::data(std::move(v)));
  }
  void data(T v) const { data(std::make_shared<const T>(std::move(v))); }
  void error(std::exception_ptr e) const {
    if (auto *el = state_->element) el->set(AsyncValue<T>::error(std::move(e)));
  }
  template <class E>
    requires(!std::is_same_v<std::remove_cvref_t<E>, std::exception_ptr>)
  void error(const E &e) const { error(std::make_exception_ptr(e)); }
  [[nodiscard]] bool active() const { return state_->element != nullptr; }

 private:
  std::shared_ptr<detail::SinkState<T>> state_;
};

namespace detail {
// An element fed through a StreamSink: loading until the first value, and a
// throw while starting becomes its error.
template <class T>
class SinkElement : public Element<AsyncValue<T>> {
 public:
  using Element<AsyncValue<T>>::Element;

 protected:
  template <class Start>
  void startSink(Start &&start) {
    auto state = std::make_shared<SinkState<T>>();
    state->element = this;
    this->ref().onDispose([state] { state->element = nullptr; });
    this->set(AsyncValue<T>::loading());
    try {
      start(StreamSink<T>(state));
    } catch (...) {
      this->set(AsyncValue<T>::error(std::current_exception()));
    }
  }
};
}  // namespace detail

template <class T>
class StreamProvider : public ProviderBase {
 public:
  using Value = AsyncValue<T>;
  using Build = std::function<void(Ref &, StreamSink<T>)>;

  StreamProvider(const char *name, Build build) : ProviderBase(name), build_(std::move(build)) {}

  [[nodiscard]] Override overrideWith(Build build) const {
    return Override(*this, [b = std::move(build), this](ProviderScope &s) {
      return std::unique_ptr<detail::ElementBase>(new StreamElement(s, *this, b));
    });
  }
  // A fixed value (tests): data, loading or error.
  [[nodiscard]] Override overrideWithValue(Value v) const {
    return overrideWith([v](Ref &, StreamSink<T> sink) {
      if (v.hasValue()) sink.data(v.value());
      if (v.hasError()) sink.error(v.error());
    });
  }
  [[nodiscard]] std::unique_ptr<detail::ElementBase> createElement(ProviderScope &s) const override {
    return std::make_unique<StreamElement>(s, *this, build_);
  }

 private:
  class StreamElement final : public detail::SinkElement<T> {
   public:
    StreamElement(ProviderScope &s, const ProviderBase &p, Build b)
        : detail::SinkElement<T>(s, p), build_(std::move(b)) {}

   protected:
    void runBuild() override {
      this->startSink([this](StreamSink<T> sink) { build_(this->ref(), sink); });
    }

   private:
    Build build_;
  };

  Build build_;
};

// Feeds a stream provider from a watch object that delivers
// std::shared_ptr<const T> through `onData(callback)` and, when it has one,
// failures through `onError(callback(const E &))` (a database watch). The
// watch is kept until the provider is rebuilt or the scope ends.
template <class T, class W>
void bindWatch(Ref &ref, const StreamSink<T> &sink, std::unique_ptr<W> watch) {
  std::shared_ptr<W> held(std::move(watch));
  if constexpr (requires { &W::onError; }) {
    held->onError([sink](const auto &e) { sink.error(std::make_exception_ptr(e)); });
  }
  held->onData([sink](auto v) { sink.data(std::move(v)); });
  ref.onDispose([held]() mutable { held.reset(); });
}

// ---------------------------------------------------------------------------
// Future providers (coroutine jobs).

template <class T>
class FutureProvider : public ProviderBase {
 public:
  using Value = AsyncValue<T>;
  using Build = std::function<QCoro::Task<T>(Ref &)>;

  FutureProvider(const char *name, Build build) : ProviderBase(name), build_(std::move(build)) {}

  [[nodiscard]] Override overrideWith(Build build) const {
    return Override(*this, [b = std::move(build), this](ProviderScope &s) {
      return std::unique_ptr<detail::ElementBase>(new FutureElement(s, *this, b));
    });
  }
  [[nodiscard]] std::unique_ptr<detail::ElementBase> createElement(ProviderScope &s) const override {
    return std::make_unique<FutureElement>(s, *this, build_);
  }

 private:
  class FutureElement final : public detail::SinkElement<T> {
   public:
    FutureElement(ProviderScope &s, const ProviderBase &p, Build b)
        : detail::SinkElement<T>(s, p), build_(std::move(b)) {}

   protected:
    void runBuild() override {
      this->startSink([this](StreamSink<T> sink) { drive(build_(this->ref()), sink); });
    }

   private:
    // Runs detached; a result that arrives after a rebuild is dropped.
    static QCoro::Task<void> drive(QCoro::Task<T> job, StreamSink<T> sink) {
      try {
        T v = co_await std::move(job);
        sink.data(std::move(v));
      } catch (...) {
        sink.error(std::current_exception());
      }
    }

    Build build_;
  };

  Build build_;
};

// ---------------------------------------------------------------------------
// Notifiers.

template <class S>
class Notifier;

namespace detail {
struct NotifierAccess {
  template <class N>
  static auto build(N &n) {
    return static_cast<Notifier<typename N::State> &>(n).build();
  }
  template <class N, class E>
  static void attach(N &n, E *element) {
    static_cast<Notifier<typename N::State> &>(n).element_ = element;
  }
};
}  // namespace detail

// A holder of state with operations. Derive, implement build() (the first
// state, and the state after an invalidation or a change of a watched input)
// and change the state in operations with setState().
template <class S>
class Notifier {
 public:
  using State = S;
  using Value = Published<S>;

  virtual ~Notifier() = default;

  // The current state. Throws the build's failure when it failed.
  [[nodiscard]] const Value &state() const { return element_->get(); }

 protected:
  Notifier() = default;
  [[nodiscard]] virtual S build() = 0;

  template <class R>
  void setState(R &&r) {
    element_->set(detail::publish<S>(std::forward<R>(r)));
  }
  [[nodiscard]] Ref &ref() const { return element_->ref(); }

 private:
  friend struct detail::NotifierAccess;
  detail::Element<Value> *element_ = nullptr;
};

template <class N>
class NotifierProvider : public ProviderBase {
 public:
  using State = typename N::State;
  using Value = Published<State>;
  using Factory = std::function<std::unique_ptr<N>()>;

  explicit NotifierProvider(
      const char *name, Factory factory = [] { return std::make_unique<N>(); })
      : ProviderBase(name), factory_(std::move(factory)) {}

  // A different notifier (a fake derived from N) in one scope.
  [[nodiscard]] Override overrideWith(Factory factory) const {
    return Override(*this, [f = std::move(factory), this](ProviderScope &s) {
      return std::unique_ptr<detail::ElementBase>(new NotifierElement(s, *this, f));
    });
  }
  [[nodiscard]] std::unique_ptr<detail::ElementBase> createElement(ProviderScope &s) const override {
    return std::make_unique<NotifierElement>(s, *this, factory_);
  }

  class NotifierElement final : public detail::Element<Value> {
   public:
    NotifierElement(ProviderScope &s, const ProviderBase &p, const Factory &f)
        : detail::Element<Value>(s, p), notifier_(f()) {
      detail::NotifierAccess::attach(*notifier_, this);
    }
    [[nodiscard]] N &notifier() { return *notifier_; }

   protected:
    void runBuild() override {
      try {
        this->set(detail::publish<State>(detail::NotifierAccess::build(*notifier_)));
      } catch (...) {
        this->fail(std::current_exception());
      }
    }

   private:
    std::unique_ptr<N> notifier_;
  };

 private:
  Factory factory_;
};

// ---------------------------------------------------------------------------

template <class P>
typename P::Value Ref::watch(const P &provider) {
  auto &dep = owner_.scope().element(provider);
  if (owner_.isBuilding()) {
    dep.ensureBuilt();
    owner_.addDependency(dep);
  }
  return dep.get();
}

template <class P>
typename P::Value Ref::read(const P &provider) {
  return owner_.scope().element(provider).get();
}

template <class N>
N &Ref::notifier(const NotifierProvider<N> &provider) {
  return owner_.scope().notifier(provider);
}

template <class P>
void Ref::listen(const P &provider, typename detail::ElementOf<P>::Listener f) {
  auto sub = std::make_shared<Subscription>(owner_.scope().listen(provider, std::move(f)));
  onDispose([sub] { sub->cancel(); });
}

// The value of an asynchronous provider once it is no longer loading (data
// or error), starting the provider when needed. For awaiting a job:
//   AsyncValue<Unit> done = co_await whenSettled(scope, startupProvider);
template <class P>
  requires IsAsyncValue<typename P::Value>::value QFuture<typename P::Value> whenSettled(ProviderScope &scope,
                                                                                         const P &provider) {
    using V = typename P::Value;
    V now = scope.read(provider);
    if (!now.isLoading()) return QtFuture::makeReadyFuture(std::move(now));
    auto promise = std::make_shared<QPromise<V>>();
    promise->start();
    auto sub = std::make_shared<Subscription>();
    *sub = scope.listen(provider, [promise, sub](const auto &, const V &next) {
      if (next.isLoading()) return;
      promise->addResult(next);
      promise->finish();
      sub->cancel();
    });
    return promise->future();
  }

template <class N>
N &ProviderScope::notifier(const NotifierProvider<N> &provider) {
  auto &e = static_cast<typename NotifierProvider<N>::NotifierElement &>(elementBase(provider));
  e.ensureBuilt();
  return e.notifier();
}

}  // namespace solvane
