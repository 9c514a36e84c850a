/*
 * Answers HTTP requests with one accepting thread and one further thread for each connection,
 * which parses a request, records it, looks up the handler of its path and sends the reply in the
 * manner its fields ask for. A mutex guards the routes, the recorded requests, the open sockets
 * and the thread list, while the counters are atomics. Blocking steps either poll with a short
 * timeout, wait on the stop signal or are woken by a socket shutdown, so that stop() can join
 * every thread.
 */
#include "support/http_server.h"

#include <QFile>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace solvane::test {
namespace {

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One send may take only part of the data, so the loop goes on from where it ended. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; without it SIGPIPE would end the test
// process.
bool sendAll(int fd, const char *data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

bool sendAll(int fd, const QByteArray &bytes) { return sendAll(fd, bytes.constData(), bytes.size()); }

// Whether the client has closed its side (or reset the connection).
bool peerGone(int fd) {
  // The zero timeout makes this a look at the current state, not a wait.
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Applies "Range: bytes=a-b" to `reply`; false when the range cannot be met.
bool applyRange(const QByteArray &rangeHeader, Reply &reply) {
  // A header in another unit, or one without a dash, leaves the reply whole with its own status.
  if (!rangeHeader.startsWith("bytes=")) return true;
  const QByteArray range = rangeHeader.mid(6);
  const auto dash = range.indexOf('-');
  if (dash < 0) return true;
  const qsizetype size = reply.body.size();
  bool okFirst = false;
  bool okLast = false;
  qsizetype first = range.left(dash).toLongLong(&okFirst);
  // An open end means the last byte: with 10 bytes, "bytes=7-" gives 7 to 9.
  qsizetype last = range.mid(dash + 1).isEmpty() ? size - 1 : range.mid(dash + 1).toLongLong(&okLast);
  // No number before the dash means that `last` holds a count from the end: with 10 bytes, "-3"
  // gives 7 to 9, and "-20" starts at 0.
  if (!okFirst) {  // suffix range "-n"
    first = std::max<qsizetype>(0, size - last);
    last = size - 1;
  }
  // An end past the body is cut to it, so "5-99" of 10 bytes becomes 5 to 9. A start past it
  // fails, as does any range of an empty body.
  last = std::min(last, size - 1);
  if (first >= size || first > last) return false;
  const QByteArray contentRange =
      "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(size);
  reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Range", contentRange));
  reply.body = reply.body.mid(first, last - first + 1);
  reply.status = 206;
  return true;
}

}  // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const {
  // Walks backwards so that the last of several equal names wins.
  for (auto it = headers.crbegin(); it != headers.crend(); ++it) {
    if (QByteArrayView(it->first).compare(name, Qt::CaseInsensitive) == 0) return it->second;
  }
  return {};
}

HttpServer::HttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 128) != 0) {
    // No accept thread exists after this return, which stop() allows for by testing joinable().
    ADD_FAILURE() << "test HTTP server cannot listen";
    return;
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() { stop(); }

QUrl HttpServer::url(const QString &path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

void HttpServer::route(const QByteArray &path, Reply reply) {
  // A fixed reply becomes a handler that hands out a fresh copy for each request, so changes made
  // while serving, such as cutting a range, don't reach the stored one.
  route(path, Handler([reply = std::move(reply)](const RecordedRequest &) { return reply; }));
}

void HttpServer::route(const QByteArray &path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void HttpServer::serveFile(const QByteArray &path, const QString &filePath, QByteArray contentType) {
  route(path, Handler([filePath, contentType](const RecordedRequest &) {
          QFile file(filePath);
          if (!file.open(QIODevice::ReadOnly)) return Reply{.status = 404, .body = "not found"};
          return Reply{.body = file.readAll(), .headers = {{"Content-Type", contentType}}, .ranges = true};
        }));
}

void HttpServer::redirect(const QByteArray &from, const QByteArray &location, int status) {
  route(from, Reply{.status = status, .body = "moved", .headers = {{"Location", location}}});
}

void HttpServer::redirectChain(const QByteArray &prefix, int length) {
  route(prefix + "/0", Reply{.body = "end"});
  for (int i = 1; i <= length; ++i)
    redirect(prefix + '/' + QByteArray::number(i), prefix + '/' + QByteArray::number(i - 1));
}

std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> HttpServer::requestsTo(const QByteArray &path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(out),
               [&](const RecordedRequest &r) { return r.path == path; });
  return out;
}

int HttpServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

void HttpServer::resetCounters() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  connections_ = 0;
  // Open connections outlive a reset, so the peak starts again from their present number and not
  // from zero.
  maxOpen_ = open_.load();
  bodyBytes_ = 0;
}

void HttpServer::stop() {
  // The exchange lets only the first call through, so the destructor may follow an explicit
  // stop().
  if (stopping_.exchange(true)) return;
  {
    // A pausing thread tests the flag under this mutex, so taking it before notifying keeps the
    // signal from falling between that test and the sleep. The shutdowns wake threads blocked in
    // recv or send.
    std::lock_guard lock(mutex_);
    stopSignal_.notify_all();
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  // The accept thread is the one that adds connection threads, so once it is joined the list is
  // final. The listening socket is closed after that, when nothing polls it.
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined outside the lock because each takes the mutex on its way out; joining
    // while holding it would deadlock.
    threads.swap(threads_);
  }
  for (auto &t : threads) t.join();
}

void HttpServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The timeout brings the loop back to the stop flag at least every 100 ms when no client
    // connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex_);
    // Tested again under the mutex: stop() may already have gone through the socket list, and a
    // connection added now would miss its shutdown.
    if (stopping_) {
      ::close(fd);
      break;
    }
    ++connections_;
    const int open = ++open_;
    int seen = maxOpen_.load();
    // Raises the peak without losing a higher value set meanwhile: a failed exchange reloads
    // `seen`, and the loop ends once that is no longer below `open`.
    while (open > seen && !maxOpen_.compare_exchange_weak(seen, open)) {
    }
    fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

// Returns a copy of the handler, so it runs with the mutex released. A handler may therefore add
// routes or read the recorded requests, and a slow one doesn't hold up other connections.
HttpServer::Handler HttpServer::find(const QByteArray &path) const {
  std::lock_guard lock(mutex_);
  const auto it = routes_.find(path);
  if (it != routes_.end()) return it->second;
  return [](const RecordedRequest &) { return Reply{.status = 404, .body = "not found"}; };
}

bool HttpServer::pause(std::chrono::milliseconds ms) {
  std::unique_lock lock(mutex_);
  // The wait yields the stop flag, hence the negation: true means that the full time passed.
  return !stopSignal_.wait_for(lock, ms, [this] { return stopping_.load(); });
}

bool HttpServer::waitUntilGone(int fd) {
  char scratch[4096];
  while (!stopping_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      // Whatever the client still sends is read and dropped, so that its close can be noticed
      // behind it.
      if (::recv(fd, scratch, sizeof scratch, 0) <= 0) return false;
    }
  }
  return false;
}

bool HttpServer::sendBody(int fd, const char *data, qsizetype size) {
  if (!sendAll(fd, data, size)) return false;
  // Counted after the whole piece went out; a piece that fails midway adds nothing, and reply
  // heads bypass this method.
  bodyBytes_ += size;
  return true;
}

void HttpServer::serve(int fd) {
  QByteArray buffer;
  bool keepOpen = true;
  while (keepOpen && !stopping_) {
    // Read one request head.
    qsizetype end = -1;
    // The buffer outlives one request, so bytes of a following request that came in the same read
    // are found here without another recv.
    while ((end = buffer.indexOf("\r\n\r\n")) < 0 && !stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[8192];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        keepOpen = false;
        break;
      }
      buffer.append(chunk, n);
    }
    if (end < 0) break;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);
    RecordedRequest request;
    // value() gives an empty array for a missing part, so a malformed request line ends up with an
    // empty path instead of an index out of range.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const auto question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const auto colon = line.indexOf(':');
      if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Request bodies are read and dropped.
    qsizetype bodyLength = request.header("Content-Length").toLongLong();
    // Without a Content-Length the number is 0 and the loop doesn't run.
    while (buffer.size() < bodyLength && !stopping_) {
      char chunk[8192];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer.append(chunk, n);
    }
    buffer.remove(0, std::min(bodyLength, buffer.size()));
    {
      // Recorded before the reply is sent, so a client that has its answer can count on the
      // request being listed.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (request.header("Connection").compare("close", Qt::CaseInsensitive) == 0) keepOpen = false;

    Reply reply = find(request.path)(request);
    if (reply.delay.count() > 0 && !pause(reply.delay)) break;
    if (reply.ranges && !request.header("Range").isEmpty()) {
      reply.headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
      // The 416 reply replaces everything, including the route's headers, body and pacing.
      if (!applyRange(request.header("Range"), reply)) reply = Reply{.status = 416};
    }
    // A HEAD request gets the same head as a GET, with the length of the body that is left out.
    const bool head = request.method == "HEAD";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (reply.endless || reply.noLength) {
      out += "Connection: close\r\n\r\n";
      // With no length announced, closing the connection is what marks the end of the body.
      keepOpen = false;
    } else {
      out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    }
    if (!sendAll(fd, out)) break;
    if (head) continue;

    if (reply.endless) {
      const QByteArray chunk = reply.body.isEmpty() ? QByteArray(16384, 'x') : reply.body;
      while (!stopping_ && !peerGone(fd) && sendBody(fd, chunk.constData(), chunk.size())) {
        if (reply.piecePause.count() > 0 && !pause(reply.piecePause)) break;
      }
      break;
    }
    // Zero is a real setting here: the head goes out and no body byte follows.
    if (reply.stallAfter >= 0) {
      sendBody(fd, reply.body.constData(), std::min(reply.stallAfter, reply.body.size()));
      waitUntilGone(fd);
      break;
    }
    if (reply.pieceSize > 0) {
      // With a 10-byte body, a lead of 4 and pieces of 3, the sends are 4, 3 and 3 bytes with a
      // pause before each of the last two. Without a lead, the first piece goes out at once.
      const qsizetype lead = std::min(reply.leadBytes, reply.body.size());
      bool ok = lead == 0 || sendBody(fd, reply.body.constData(), lead);
      for (qsizetype at = lead; ok && at < reply.body.size(); at += reply.pieceSize) {
        if (at > 0 && reply.piecePause.count() > 0 && !pause(reply.piecePause)) ok = false;
        if (ok)
          ok = sendBody(fd, reply.body.constData() + at, std::min(reply.pieceSize, reply.body.size() - at));
      }
      if (!ok) break;
    } else if (!sendBody(fd, reply.body.constData(), reply.body.size())) {
      break;
    }
    if (reply.noLength) break;
  }
  {
    // The descriptor leaves the list before it is closed; otherwise stop() could shut down an
    // unrelated socket that had been given the same number.
    std::lock_guard lock(mutex_);
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    --open_;
  }
  ::close(fd);
}

}  // namespace solvane::test
