/*
 * Gives each database name in the process one worker thread and connects openers to it. An
 * opener's own thread looks the name up in the registry, attaches to a server that answers or
 * starts a fresh one, and meanwhile holds back the jobs posted to it. On the worker, a job's
 * writes announce table bits, which mark the matching subscriptions dirty; one queued refresh then
 * re-runs their queries and passes the results to the watches' threads. The subscription list and
 * the connection belong to the worker and have no lock, while connection counts, names and pending
 * outcomes are each guarded by a mutex.
 */
#include "data/db/server.h"

#include "core/app_log.h"
#include "core/error.h"

#include <QDir>
#include <QMetaObject>

#include <chrono>
#include <future>

namespace solvane::dbdetail {

namespace {
thread_local Server *tCurrentServer = nullptr;

// Runs before the first opening, through call_once because servers on several threads share this
// SQLite global. The string comes from sqlite3_mprintf since SQLite expects memory of its own
// allocator there.
void setTempDirectoryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const QByteArray tmp = QDir::tempPath().toUtf8();
    if (!tmp.isEmpty()) sqlite3_temp_directory = sqlite3_mprintf("%s", tmp.constData());
  });
}
}  // namespace

Server *currentServer() { return tCurrentServer; }

void logFailure(const QString &message) { AppLog::write(QStringLiteral("DB ") + message); }

Registry &Registry::instance() {
  static Registry r;
  return r;
}

// emplace leaves an existing entry alone, so of two servers racing for a name exactly one gets
// true.
bool Registry::add(const QString &name, std::shared_ptr<Endpoint> endpoint) {
  std::lock_guard lock(mutex_);
  return names_.emplace(name, std::move(endpoint)).second;
}

std::shared_ptr<Endpoint> Registry::find(const QString &name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

// The `only` check lets a server that has already lost its name shut down without removing its
// successor's entry.
void Registry::remove(const QString &name, const Endpoint *only) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(name);
  if (it != names_.end() && (!only || it->second.get() == only)) names_.erase(it);
}

QString requestName(const QString &databaseName) {
  return QStringLiteral("solvane.database.") + databaseName;
}
QString controlName(const QString &databaseName) {
  return requestName(databaseName) + QStringLiteral(".control");
}

void Control::ping(const std::function<void()> &answer) const {
  if (auto s = server_.lock(); s && s->alive()) answer();
}

Server::Server(QString databaseName, QString path)
    : name_(std::move(databaseName)), worker_(new QObject), db_(std::move(path)) {
  // The worker object has no parent, which moveToThread requires; calls queued to it then run one
  // after another on thread_.
  worker_->moveToThread(&thread_);
  db_.onAnnounce = [this](std::uint32_t t) { announced(t); };
}

Server::~Server() {
  if (thread_.isRunning()) {
    thread_.quit();
    thread_.wait();
  }
  // Deleted only after the thread has ended, so no queued call can still be running on it.
  delete worker_;
}

void Server::start(std::function<void(std::shared_ptr<Server>)> reply) {
  std::weak_ptr<Server> weak = weak_from_this();
  running_ = true;
  thread_.start();
  QMetaObject::invokeMethod(
      worker_,
      [this, weak, reply = std::move(reply)] {
        std::shared_ptr<Server> self = weak.lock();
        if (!self || !Registry::instance().add(requestName(name_), self)) {
          // The opener holds the last reference; it must not go on this thread.
          self.reset();
          running_ = false;
          thread_.quit();
          reply(nullptr);
          return;
        }
        control_ = std::make_shared<Control>(weak);
        reply(self);
        // A server dropped for not answering loses only its request name, so its control name may
        // still be here, and add() would refuse a taken one.
        Registry::instance().remove(controlName(name_));
        Registry::instance().add(controlName(name_), control_);
      },
      Qt::QueuedConnection);
}

// Shares the mutex with detach(), so no connection can slip in between the count reaching zero and
// closing_ being set.
bool Server::attach() {
  std::lock_guard lock(mutex_);
  if (closing_) return false;
  ++attached_;
  return true;
}

// Blocks until the worker has ended, so it must not be called from a job. With two openers
// attached, the first call lowers the count to 1 and returns; the second reaches 0 and closes.
void Server::detach() {
  {
    std::lock_guard lock(mutex_);
    if (--attached_ > 0) return;
    closing_ = true;
  }
  Registry::instance().remove(requestName(name_), this);
  Registry::instance().remove(controlName(name_), control_.get());
  // Jobs already queued still run; then the worker ends.
  QMetaObject::invokeMethod(
      worker_, [this] { thread_.quit(); }, Qt::QueuedConnection);
  thread_.wait();
  running_ = false;
}

void Server::hello(std::function<void()> reply) {
  QMetaObject::invokeMethod(worker_, std::move(reply), Qt::QueuedConnection);
}

void Server::post(Job job) {
  QMetaObject::invokeMethod(
      worker_, [this, job = std::move(job)] { runJob(job); }, Qt::QueuedConnection);
}

// The file is opened by the first job, not by attaching. If that fails, every job is still called,
// with a null database and the error, but the log gets the failure once.
void Server::runJob(const Job &job) {
  try {
    setTempDirectoryOnce();
    db_.ensureOpen();
  } catch (const DatabaseException &e) {
    if (!failureLogged_) {
      failureLogged_ = true;
      logFailure(e.message());
    }
    job(nullptr, &e);
    return;
  }
  tCurrentServer = this;
  job(&db_, nullptr);
}

// The first query runs at once, inside the calling job, so a watch gets its initial result without
// waiting for a change.
void Server::addSubscription(std::shared_ptr<Subscription> sub) {
  subs_.push_back(sub);
  runQuery(sub);
}

// One shared bit is enough: announcing kSources | kChannels (4 | 8 = 12) marks a watch on
// kChannels (12 & 8 = 8) but not one on kFavorites (12 & 1 = 0).
void Server::announced(std::uint32_t tables) {
  bool any = false;
  for (auto &sub : subs_) {
    if (sub->tables & tables) {
      sub->dirty = true;
      any = true;
    }
  }
  if (any && !refreshQueued_) {
    refreshQueued_ = true;
    // Behind the jobs already queued, so a burst of writes re-runs each
    // watch once.
    QMetaObject::invokeMethod(
        worker_, [this] { refreshDirty(); }, Qt::QueuedConnection);
  }
}

void Server::refreshDirty() {
  // Cleared first, so a change announced from here on queues another refresh.
  refreshQueued_ = false;
  std::erase_if(subs_, [](const std::shared_ptr<Subscription> &s) {
    std::lock_guard lock(s->mutex);
    return s->receiver == nullptr;
  });
  // A copy: a query may not add subscriptions, but stay safe.
  const auto subs = subs_;
  for (const auto &sub : subs) {
    if (!sub->dirty) continue;
    sub->dirty = false;
    runQuery(sub);
  }
}

// The mutex is free while the query runs, so the receiver is checked twice: before, to spare a
// useless query, and after, because the watch may have gone meanwhile.
void Server::runQuery(const std::shared_ptr<Subscription> &subscription) {
  Subscription &sub = *subscription;
  {
    std::lock_guard lock(sub.mutex);
    if (!sub.receiver) return;
  }
  std::shared_ptr<const void> result;
  std::optional<DatabaseException> error;
  try {
    db_.ensureOpen();
    result = sub.query(db_, sub.last.lock());
  } catch (...) {
    error = asDatabaseException(std::current_exception());
  }
  std::lock_guard lock(sub.mutex);
  WatchBase *w = sub.receiver;
  if (!w) return;
  if (!error && sub.keepsLast) sub.last = result;
  sub.undelivered = std::move(result);
  sub.undeliveredError = std::move(error);
  // The delivery already queued will take the outcome just stored.
  if (sub.deliveryQueued) return;
  sub.deliveryQueued = true;
  QMetaObject::invokeMethod(
      w,
      [w, subscription] {
        std::shared_ptr<const void> r;
        std::optional<DatabaseException> e;
        {
          // Taking the outcome and clearing deliveryQueued under one lock means a later result
          // always queues its own delivery. The watch is called after the lock is released.
          std::lock_guard taking(subscription->mutex);
          r = std::move(subscription->undelivered);
          e = std::move(subscription->undeliveredError);
          subscription->undelivered.reset();
          subscription->undeliveredError.reset();
          subscription->deliveryQueued = false;
        }
        if (e) {
          w->deliverError(*e);
        } else if (r) {
          w->deliverResult(std::move(r));
        }
      },
      Qt::QueuedConnection);
}

Opener::Opener(QString databaseName, QString path) : name_(std::move(databaseName)), path_(std::move(path)) {
  thread_ = std::thread([this] { connectLoop(); });
}

// Joining first means connected() can no longer run, so the server and the waiting jobs can be
// taken for good. detach() waits for the worker and is therefore called without the lock.
Opener::~Opener() {
  closing_ = true;
  if (thread_.joinable()) thread_.join();
  std::shared_ptr<Server> server;
  std::deque<Job> unsent;
  {
    std::lock_guard lock(mutex_);
    server = std::move(server_);
    unsent.swap(pending_);
  }
  // Closed before it connected: the waiting jobs fail rather than vanish.
  const DatabaseException closed(DatabaseException::Kind::Connection,
                                 QStringLiteral("The database was closed before it connected"));
  for (Job &j : unsent) j(nullptr, &closed);
  if (server) server->detach();
}

ConnectionState Opener::state() {
  std::lock_guard lock(mutex_);
  return state_;
}

void Opener::post(Job job) {
  std::unique_lock lock(mutex_);
  switch (state_) {
    case ConnectionState::Connected: server_->post(std::move(job)); return;
    case ConnectionState::Connecting: pending_.push_back(std::move(job)); return;
    case ConnectionState::Failed: {
      const DatabaseException e = *failure_;
      // The job runs on the caller's thread and may post again, which would deadlock on a mutex
      // still held.
      lock.unlock();
      job(nullptr, &e);
      return;
    }
  }
}

// Each `continue` starts over with a new lookup, since the name may have changed hands in between.
void Opener::connectLoop() {
  using namespace std::chrono_literals;
  const QString request = requestName(name_);
  try {
    while (!closing_) {
      std::shared_ptr<Server> server = std::dynamic_pointer_cast<Server>(Registry::instance().find(request));
      if (!server) {
        auto fresh = std::make_shared<Server>(name_, path_);
        std::promise<std::shared_ptr<Server>> reply;
        std::future<std::shared_ptr<Server>> answer = reply.get_future();
        fresh->start([&reply](std::shared_ptr<Server> s) { reply.set_value(std::move(s)); });
        std::shared_ptr<Server> registered = answer.get();
        if (registered && registered->attach()) {
          connected(std::move(registered));
          return;
        }
        continue;  // another opener's server won the name
      }
      // Shared with the queued call, which may answer long after this wait has given up.
      auto hello = std::make_shared<std::promise<void>>();
      std::future<void> answered = hello->get_future();
      server->hello([hello] { hello->set_value(); });
      if (answered.wait_for(1s) == std::future_status::ready) {
        if (server->attach()) {
          connected(std::move(server));
          return;
        }
        continue;  // it is shutting down
      }
      // A missed hello may only mean a long job. A server that answers the ping keeps its name and
      // is tried again; otherwise the name is freed and the next round starts a fresh server.
      auto control = std::dynamic_pointer_cast<Control>(Registry::instance().find(controlName(name_)));
      if (!control) continue;
      auto pong = std::make_shared<std::promise<void>>();
      std::future<void> ponged = pong->get_future();
      control->ping([pong] { pong->set_value(); });
      if (ponged.wait_for(500ms) != std::future_status::ready)
        Registry::instance().remove(request, server.get());
    }
  } catch (...) {
    failed(DatabaseException(DatabaseException::Kind::Connection,
                             QStringLiteral("Cannot reach the database server: %1").arg(describeCurrent())));
  }
}

// The waiting jobs are handed over under the lock that post() takes, so a job posted meanwhile
// cannot overtake them.
void Opener::connected(std::shared_ptr<Server> server) {
  std::lock_guard lock(mutex_);
  server_ = std::move(server);
  state_ = ConnectionState::Connected;
  while (!pending_.empty()) {
    server_->post(std::move(pending_.front()));
    pending_.pop_front();
  }
}

void Opener::failed(const DatabaseException &e) {
  std::deque<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    failure_ = e;
    state_ = ConnectionState::Failed;
    // Taken out under the lock but failed after it, because a job may call back into this opener;
    // posts from now on fail at once.
    jobs.swap(pending_);
  }
  logFailure(e.message());
  for (Job &j : jobs) j(nullptr, &e);
}

}  // namespace solvane::dbdetail
