/*
 * Keeps a graph of lazily built values current: an element records the inputs it watches while
 * building, and a change travels along those edges as marks before anything is recomputed. A
 * changed input marks its direct dependents dirty and puts them in the scope's pending list;
 * elements further down are only marked stale. Marks are settled by a read, through ensureBuilt,
 * or by a flush queued on the event loop. Edges and the pending list hold plain pointers to
 * elements the scope owns, so elements stay until the scope ends.
 */
#include "domain/providers/provider.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

#include <algorithm>

namespace solvane {
namespace {

Q_LOGGING_CATEGORY(lcProviders, "solvane.providers")

ProviderScope *gRoot = nullptr;

}  // namespace

namespace detail {

void reportListenerFailure(const char *provider, std::exception_ptr e) noexcept {
  qCCritical(lcProviders).noquote() << "listener of" << provider << "failed:" << describe(e);
}

ElementBase::ElementBase(ProviderScope &scope, const ProviderBase &provider)
    : scope_(scope), provider_(provider), ref_(std::make_unique<Ref>(*this)) {}

ElementBase::~ElementBase() = default;

void ElementBase::ensureBuilt() {
  if (building_) return;  // a read during the build sees the previous value
  // Updating the inputs may set dirty_; if none publishes a new value, the rebuild below is
  // skipped and the old value stands.
  if (built_ && !dirty_ && stale_) refreshDependencies();
  if (!built_ || dirty_) rebuild();
}

void ElementBase::refreshDependencies() {
  stale_ = false;
  // An input that publishes a new value marks this one dirty; the rest of the
  // inputs are then brought up to date by the rebuild's own watches.
  const auto dependencies = dependencies_;
  for (ElementBase *d : dependencies) {
    d->ensureBuilt();
    if (dirty_) return;
  }
}

void ElementBase::rebuild() {
  if (building_) {
    throw std::logic_error(std::string("provider depends on itself: ") + provider_.name());
  }
  dispose();
  dropDependencies();
  building_ = true;
  // Cleared before the build runs, so an invalidation made during it marks the element again
  // instead of being lost.
  dirty_ = false;
  stale_ = false;
  built_ = true;
  struct Done {
    ElementBase &e;
    ~Done() { e.building_ = false; }
  } done{*this};
  runBuild();
  // Inputs at depths 0 and 2 give 3; an element without inputs stays at 0.
  depth_ = 0;
  for (const ElementBase *d : dependencies_) depth_ = std::max(depth_, d->depth_ + 1);
}

void ElementBase::markDirty() {
  if (dirty_) return;
  dirty_ = true;
  scope_.scheduleRebuild(*this);
  markDependentsStale();
}

// Stops where a mark is already set: everything downstream of a dirty or
// stale element is itself dirty or stale.
void ElementBase::markDependentsStale() {
  for (ElementBase *d : dependents_) {
    if (d->dirty_ || d->stale_) continue;
    d->stale_ = true;
    d->markDependentsStale();
  }
}

void ElementBase::addDependency(ElementBase &dependency) {
  if (std::find(dependencies_.begin(), dependencies_.end(), &dependency) != dependencies_.end()) {
    return;
  }
  dependencies_.push_back(&dependency);
  dependency.dependents_.push_back(this);
}

void ElementBase::dropDependencies() {
  for (ElementBase *d : dependencies_) std::erase(d->dependents_, this);
  dependencies_.clear();
}

void ElementBase::dispose() {
  // Moved out first, so a disposer that registers another does not change the list being walked.
  // They run last registered first, and one that throws does not stop the rest.
  auto disposers = std::move(disposers_);
  disposers_.clear();
  for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      qCCritical(lcProviders).noquote()
          << "clean-up of" << provider_.name() << "failed:" << describe(std::current_exception());
    }
  }
}

void ElementBase::didChange() {
  // In a chain A, B, C, a new value of A makes B dirty and C stale; C becomes dirty only if B's
  // rebuild publishes something new.
  const auto dependents = dependents_;
  for (ElementBase *d : dependents) d->markDirty();
}

}  // namespace detail

void Ref::invalidate(const ProviderBase &provider) { owner_.scope().invalidate(provider); }

ProviderScope::ProviderScope(std::vector<Override> overrides) : context_(std::make_unique<QObject>()) {
  for (const Override &o : overrides) overrides_[o.provider()] = o.factory();
}

ProviderScope::~ProviderScope() {
  destroying_ = true;
  lifetime_.reset();
  if (gRoot == this) gRoot = nullptr;
  // Clean-up runs for the elements while they all still exist, since a disposer may reach another
  // one.
  for (auto &[provider, element] : elements_) element->dispose();
  elements_.clear();
}

ProviderScope *ProviderScope::root() { return gRoot; }
void ProviderScope::setRoot(ProviderScope *scope) { gRoot = scope; }

detail::ElementBase &ProviderScope::elementBase(const ProviderBase &provider) {
  if (auto it = elements_.find(&provider); it != elements_.end()) return *it->second;
  std::unique_ptr<detail::ElementBase> created;
  if (auto o = overrides_.find(&provider); o != overrides_.end()) {
    created = o->second(*this);
  } else {
    created = provider.createElement(*this);
  }
  auto &slot = elements_[&provider];
  slot = std::move(created);
  return *slot;
}

void ProviderScope::invalidate(const ProviderBase &provider) {
  if (auto it = elements_.find(&provider); it != elements_.end()) it->second->markDirty();
}

void ProviderScope::scheduleRebuild(detail::ElementBase &element) {
  pending_.push_back(&element);
  if (flushQueued_ || destroying_) return;
  flushQueued_ = true;
  QMetaObject::invokeMethod(
      context_.get(),
      [this] {
        try {
          flush();
        } catch (...) {
          qCCritical(lcProviders).noquote()
              << "provider update failed:" << describe(std::current_exception());
        }
      },
      Qt::QueuedConnection);
}

void ProviderScope::flush() {
  // Reset before the work, so a later change can queue another flush even if a rebuild throws.
  flushQueued_ = false;
  // Shallowest first, so an element is rebuilt after the inputs it watches
  // and only once per round of changes.
  while (!pending_.empty()) {
    // Searched anew each round, because a rebuild can add entries and change depths.
    auto it = std::min_element(pending_.begin(), pending_.end(),
                               [](const auto *a, const auto *b) { return a->depth() < b->depth(); });
    detail::ElementBase *e = *it;
    pending_.erase(it);
    // A read may have rebuilt it already, leaving its entry behind.
    if (!e->isDirty()) continue;
    // Nothing observes it: it stays marked and is rebuilt at its next read.
    if (!e->hasListeners() && !e->hasDependents()) continue;
    e->rebuild();
  }
}

}  // namespace solvane
