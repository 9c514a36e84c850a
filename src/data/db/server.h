#pragma once

// One database server per database file and process: a worker thread that
// owns the SQLite connection and runs every job one at a time. Openers find
// it through a process-wide registry of named endpoints.

#include "data/db/app_database.h"
#include "data/db/sqlite_db.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace solvane::dbdetail {

using Job = std::function<void(SqliteDb *, const DatabaseException *)>;

struct Subscription {
  std::mutex mutex;
  WatchBase *receiver = nullptr;  // null once the watch is gone
  std::uint32_t tables = 0;
  // Given the last result when the watch keeps it (see `keepsLast`), so an
  // unchanged result can be that very object again. Not an owner: the watch
  // holds its latest result.
  std::function<std::shared_ptr<const void>(SqliteDb &, const std::shared_ptr<const void> &last)> query;
  bool keepsLast = false;
  std::weak_ptr<const void> last;  // database thread only
  bool dirty = false;              // database thread only
  // The newest outcome not yet handed to the watch. One delivery is queued
  // at a time and hands over whatever is here when it runs, so a watch
  // whose thread is busy receives only the newest result of a burst and at
  // most one large result waits in its queue.
  std::shared_ptr<const void> undelivered;
  std::optional<DatabaseException> undeliveredError;
  bool deliveryQueued = false;
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
};

// Process-wide names -> endpoints.
class Registry {
 public:
  static Registry &instance();
  // False when the name is taken.
  bool add(const QString &name, std::shared_ptr<Endpoint> endpoint);
  std::shared_ptr<Endpoint> find(const QString &name);
  // Removes the name; with `only`, only while it still names that endpoint.
  void remove(const QString &name, const Endpoint *only = nullptr);

 private:
  std::mutex mutex_;
  std::map<QString, std::shared_ptr<Endpoint>> names_;
};

QString requestName(const QString &databaseName);
QString controlName(const QString &databaseName);

class Server;

// The liveness endpoint of a server.
class Control final : public Endpoint {
 public:
  explicit Control(std::weak_ptr<Server> server) : server_(std::move(server)) {}
  // Calls `answer` when the server's worker is alive; a stopped or stuck
  // server never answers.
  void ping(const std::function<void()> &answer) const;

 private:
  std::weak_ptr<Server> server_;
};

class Server final : public Endpoint, public std::enable_shared_from_this<Server> {
 public:
  Server(QString databaseName, QString path);
  ~Server() override;

  // Starts the worker. `reply` is called once on the worker: with the server
  // when it registered its name, or with null when another server holds the
  // name (the worker then ends).
  void start(std::function<void(std::shared_ptr<Server>)> reply);
  // A connection; false once the server is closing.
  bool attach();
  // Ends a connection; the last one shuts the server down (after the queued
  // jobs) and removes its names.
  void detach();
  // Answers behind every job queued so far.
  void hello(std::function<void()> reply);
  void post(Job job);
  void addSubscription(std::shared_ptr<Subscription> sub);  // from a job
  [[nodiscard]] bool alive() const { return running_.load() && !closing_.load(); }

 private:
  void runJob(const Job &job);
  void announced(std::uint32_t tables);
  void refreshDirty();
  void runQuery(const std::shared_ptr<Subscription> &sub);

  QString name_;
  QThread thread_;
  QObject *worker_;
  SqliteDb db_;
  std::shared_ptr<Control> control_;
  std::mutex mutex_;
  int attached_ = 0;
  std::atomic<bool> closing_{false};
  std::atomic<bool> running_{false};
  bool failureLogged_ = false;
  std::vector<std::shared_ptr<Subscription>> subs_;  // database thread
  bool refreshQueued_ = false;                       // database thread
};

// The connecting side of one AppDatabase.
class Opener {
 public:
  Opener(QString databaseName, QString path);
  ~Opener();
  void post(Job job);
  [[nodiscard]] ConnectionState state();
  [[nodiscard]] const QString &path() const { return path_; }

 private:
  void connectLoop();
  void connected(std::shared_ptr<Server> server);
  void failed(const DatabaseException &e);

  QString name_;
  QString path_;
  std::mutex mutex_;
  ConnectionState state_ = ConnectionState::Connecting;
  std::shared_ptr<Server> server_;
  std::optional<DatabaseException> failure_;
  std::deque<Job> pending_;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

// The server whose job runs on this thread.
Server *currentServer();

// Writes a failure to reach or open the database to the application log.
void logFailure(const QString &message);

}  // namespace solvane::dbdetail
