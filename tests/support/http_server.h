#pragma once

// An HTTP/1.1 server on 127.0.0.1 (a free port) for tests. Routes answer with
// fixed bodies, files, any status, redirects, slow, stalled or endless bodies;
// the server records every request and counts connections. Thread-safe: routes
// may be added and counters read while requests are served.
//
//   test::HttpServer server;
//   server.route("/list.m3u", {.body = "#EXTM3U\n"});
//   server.redirectChain("/hop", 9);          // /hop/9 -> /hop/8 -> ... -> /hop/0 (200 "end")
//   QUrl url = server.url("/list.m3u");

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace solvane::test {

struct RecordedRequest {
  QByteArray method;
  QByteArray path;   // without the query
  QByteArray query;  // after '?', without it
  QList<std::pair<QByteArray, QByteArray>> headers;

  // The last value of the header (case-insensitive), or empty.
  [[nodiscard]] QByteArray header(QByteArrayView name) const;
};

struct Reply {
  int status = 200;
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  // Waits this long before answering at all.
  std::chrono::milliseconds delay{0};
  // Sends the body in chunks of this size with a pause between them
  // (pieceSize 1: one byte every piecePause), after the first `leadBytes`
  // bytes sent at once. With `endless`, the pause stands between repeats.
  qsizetype pieceSize = 0;
  std::chrono::milliseconds piecePause{0};
  qsizetype leadBytes = 0;
  // Sends the headers (announcing the whole body) and this many body bytes,
  // then goes silent until the client leaves or the server stops.
  qsizetype stallAfter = -1;
  // Sends the body again and again without end (no length; until the client leaves).
  bool endless = false;
  // Answers "Range: bytes=a-b" with 206 and that part of the body.
  bool ranges = false;
  // Announces no length: the body ends when the connection closes.
  bool noLength = false;
};

class HttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest &)>;

  HttpServer();  // listening at once; fails the test when it cannot
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  [[nodiscard]] int port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>" + path (path may hold a query).
  [[nodiscard]] QUrl url(const QString &path) const;

  void route(const QByteArray &path, Reply reply);
  void route(const QByteArray &path, Handler handler);
  // Serves the file's bytes (read at request time) with ranges.
  void serveFile(const QByteArray &path, const QString &filePath,
                 QByteArray contentType = "application/octet-stream");
  void redirect(const QByteArray &from, const QByteArray &location, int status = 302);
  // `prefix`/n redirects to `prefix`/(n-1) for n > 0; `prefix`/0 answers 200 "end".
  void redirectChain(const QByteArray &prefix, int length);
  // Unknown paths answer 404 "not found".

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::vector<RecordedRequest> requestsTo(const QByteArray &path) const;
  [[nodiscard]] int requestCount() const;
  [[nodiscard]] int connectionCount() const { return connections_.load(); }
  [[nodiscard]] int openConnections() const { return open_.load(); }
  [[nodiscard]] int maxOpenConnections() const { return maxOpen_.load(); }
  // Body bytes handed to the network so far (sends that succeeded).
  [[nodiscard]] qint64 bodyBytesSent() const { return bodyBytes_.load(); }
  void resetCounters();

  // Stops listening, closes every connection and joins the server threads.
  // Called by the destructor.
  void stop();

 private:
  void acceptLoop();
  void serve(int fd);
  [[nodiscard]] Handler find(const QByteArray &path) const;
  bool pause(std::chrono::milliseconds ms);  // false when stopping
  bool waitUntilGone(int fd);
  bool sendBody(int fd, const char *data, qsizetype size);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> open_{0};
  std::atomic<int> maxOpen_{0};
  std::atomic<qint64> bodyBytes_{0};

  mutable std::mutex mutex_;
  std::condition_variable stopSignal_;
  std::map<QByteArray, Handler> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace solvane::test
