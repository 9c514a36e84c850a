#pragma once

// The program's one HTTP configuration, on libcurl. All transfers of all
// clients run on one shared network thread; results arrive as QFuture, which
// any thread may wait on and a coroutine may `co_await`.
//
//   auto client = createHttpClient();
//   HttpResponse r = co_await client->get(url);            // status not checked
//   const HttpRequest slow{.url = url, .receiveTimeout = 120s};  // named first: the
//   HttpResponse p = co_await client->send(slow);                // rule in core/detach.h
//   const HttpRequest file{.url = url, .onProgress = ...};
//   co_await client->download(file, targetPath);
//
// A failure is an HttpException in the future (see HttpErrorKind); an HTTP
// error status is not a failure unless the request narrows `acceptStatus`.
// An exception thrown by a request's callback ends that request and fails its
// future with that exception.
//
// The futures complete on the network thread: a `.then` without a context
// object runs there and holds up every transfer, so pass a context
// (`.then(this, ...)`) or `co_await`, which resumes on the awaiting thread.

#include "core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QException>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace solvane {

// The User-Agent every request sends unless the request names its own.
inline constexpr char kHttpUserAgent[] =
    "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Mobile "
    "Safari/537.36";

enum class HttpErrorKind {
  network,           // name resolution, refused or reset connection, TLS failure
  timeout,           // connect time-out or receive (idle) time-out
  totalTimeout,      // the request's total time-out ran out while bytes still came
  tooSlow,           // bytes came, but slower than the client's speed floor
  tooManyRedirects,  // more redirects than the client follows (status: the last one)
  refusedRedirect,   // a redirect to a scheme other than http/https (file:, data:, ...)
  bodyTooLarge,      // the body grew beyond the request's byte cap
  cancelled,         // the request's HttpCancel fired
  protocol,          // scheme other than http/https, malformed address or malformed
                     // server reply, undecodable JSON
  badStatus,         // the status was refused by the request's `acceptStatus`
  file,              // the download target could not be written or put in place
};

[[nodiscard]] const char *httpErrorKindName(HttpErrorKind kind);

// Whether a transfer's failure (a libcurl result code, the system error
// number behind it, curl's error text) lies with this program rather than
// with the server or the network: no file descriptors or no memory left
// (EMFILE, ENFILE, ENOMEM, ENOBUFS, no free local port), a socket or a
// name-lookup thread that could not be made, a handle that could not start.
[[nodiscard]] bool isLocalTransferFailure(int curlCode, long osErrno, QStringView curlText = {});

// what() is the kind's name, ": " and the message.
class HttpException : public Error {
 public:
  HttpException(HttpErrorKind kind, QString message, int status = 0, bool local = false);

  [[nodiscard]] HttpErrorKind kind() const noexcept { return kind_; }
  // The last response status when the server answered (badStatus,
  // bodyTooLarge, tooManyRedirects), else 0.
  [[nodiscard]] int status() const noexcept { return status_; }
  // A network failure of this program's own (isLocalTransferFailure): it
  // says nothing about the address, and trying again later may work.
  [[nodiscard]] bool isLocal() const noexcept { return local_; }

  void raise() const override { throw *this; }
  [[nodiscard]] HttpException *clone() const override { return new HttpException(*this); }

 private:
  HttpErrorKind kind_;
  int status_;
  bool local_;
};

// A cancellation handle. Copies share one state; cancelling any copy aborts
// every request that carries it (promptly, also mid-body). The future then
// fails with HttpErrorKind::cancelled. Thread-safe.
class HttpCancel {
 public:
  HttpCancel();
  void cancel() const;
  [[nodiscard]] bool isCancelled() const noexcept;

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Flow control of a streamed body (onChunk), one per request; copies share
// one state. While paused the transfer takes no more bytes, so the server is
// held back, and its receive time-out does not run; resume() lets it go on.
// A pause takes effect before the next chunk: at most the chunk in hand is
// still delivered. Thread-safe.
class HttpFlow {
 public:
  HttpFlow();
  void pause() const;
  void resume() const;
  [[nodiscard]] bool isPaused() const noexcept;

  struct State;
  [[nodiscard]] State &state() const { return *state_; }

 private:
  std::shared_ptr<State> state_;
};

enum class HttpMethod { get, head };

// A byte range; `last` < 0 means "to the end".
struct HttpRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
  QUrl url;
  HttpMethod method = HttpMethod::get;
  // Extra request headers. A "User-Agent" here replaces the client's.
  HttpHeaders headers;
  // Overrides of the client's time-outs for this request. The receive
  // time-out is an idle limit: once connected, the request fails when no
  // byte arrives for that long. The total time-out bounds the whole request,
  // however steadily bytes arrive (totalTimeout); it has no default.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  std::optional<std::chrono::milliseconds> totalTimeout;
  std::optional<HttpRange> range;
  // Cap on the body bytes received (after content decoding). Unset: 64 MiB
  // when the body is kept in memory, 8 GiB otherwise (downloads, onChunk
  // without keepBody). Going past it fails with bodyTooLarge.
  std::optional<std::int64_t> maxBodyBytes;
  // Stops the transfer once this many body bytes have arrived and delivers
  // the response with those bytes and `truncated` set (probing a stream).
  std::int64_t stopAfterBytes = -1;
  // Statuses the caller takes; any other fails with badStatus. Empty: all.
  std::function<bool(int status)> acceptStatus;
  HttpCancel cancel;
  // Receives each chunk of the final response body on the network thread as
  // it arrives; returning false ends the transfer, and the response is then
  // delivered with `truncated` set. Keep it short.
  std::function<bool(int status, QByteArrayView chunk)> onChunk;
  // Receives the final response's headers on the network thread just before
  // its first onChunk call (streamed bodies whose type matters early).
  std::function<void(const HttpHeaders &headers)> onHeaders;
  // Lets the receiver of onChunk hold the body back while it falls behind.
  HttpFlow flow;
  // Whether the body is also collected into HttpResponse::body. Ignored by
  // download(); onChunk callers usually set it false.
  bool keepBody = true;
  // Bytes received so far and the announced total (not positive when the
  // server gives no length). Called on the network thread, at most about ten
  // times a second, and once more when the body is complete.
  std::function<void(std::int64_t received, std::int64_t total)> onProgress;
};

struct HttpResponse {
  int status = 0;
  QUrl url;  // after redirects
  int redirects = 0;
  HttpHeaders headers;  // of the final response, in order
  QByteArray body;
  bool truncated = false;  // stopped early by stopAfterBytes or onChunk

  // The last value of the header `name` (case-insensitive), or empty.
  [[nodiscard]] QByteArray header(QByteArrayView name) const;
  [[nodiscard]] bool isSuccess() const noexcept { return status >= 200 && status < 300; }
  // Whether the server declared a JSON body.
  [[nodiscard]] bool isJson() const;
  // The body as text, decoded by the declared charset (UTF-8 by default).
  [[nodiscard]] QString text() const;
  // The body decoded as JSON; throws HttpException(protocol) when it is not.
  [[nodiscard]] nlohmann::json json() const;
};

// A thread of its own that drives one libcurl multi handle, for transfers
// that must not queue behind the program's other downloads (stream probes).
// A client whose options name it runs its transfers there, and their futures
// complete there. `post` runs a task on that thread between transfers.
// `stop` returns at once; the thread then ends every transfer still running
// as cancelled and drops the tasks not yet run. The destructor stops it and
// waits for it. Transfers of such a thread give up on a name lookup still
// running when they end instead of waiting for it.
class HttpThread {
 public:
  // Throws std::system_error when no thread can be started. `name` is the
  // thread's name for debuggers and the system (at most 15 bytes are kept).
  explicit HttpThread(const QByteArray &name);
  ~HttpThread();
  HttpThread(const HttpThread &) = delete;
  HttpThread &operator=(const HttpThread &) = delete;

  void post(std::function<void()> task);
  void stop();
  // Whether the caller runs on this thread.
  [[nodiscard]] bool isCurrent() const;

  struct Impl;
  [[nodiscard]] Impl &impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

struct HttpClientOptions {
  QByteArray userAgent = kHttpUserAgent;
  std::chrono::milliseconds connectTimeout{20'000};
  std::chrono::milliseconds receiveTimeout{60'000};
  int maxRedirects = 8;
  // The speed floor: once the first byte has come, a transfer that brings
  // fewer than lowSpeedLimit x lowSpeedTime bytes (headers and body) in a
  // stretch of lowSpeedTime fails with tooSlow. Time a flow holds it back
  // does not count. A limit of 0: no floor.
  std::int64_t lowSpeedLimit = 1024;  // bytes per second
  std::chrono::milliseconds lowSpeedTime{60'000};
  // Where the transfers run; none: the program's shared network thread.
  std::shared_ptr<HttpThread> thread;
};

// A client carries the defaults of its requests; it keeps no connection
// state of its own, and requests in flight outlive it. Virtual so tests of
// callers may substitute it.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  virtual ~HttpClient() = default;
  HttpClient(const HttpClient &) = delete;
  HttpClient &operator=(const HttpClient &) = delete;

  [[nodiscard]] const HttpClientOptions &options() const noexcept { return options_; }

  [[nodiscard]] virtual QFuture<HttpResponse> send(HttpRequest request);
  [[nodiscard]] QFuture<HttpResponse> get(const QUrl &url);

  // Writes the body to `filePath` through a temporary file in the same folder
  // that replaces the target only when the body is complete (and its status
  // accepted): a failed or cancelled download leaves neither file behind nor
  // a changed target. The response holds everything but the body.
  [[nodiscard]] virtual QFuture<HttpResponse> download(HttpRequest request, const QString &filePath);

 private:
  HttpClientOptions options_;
};

// A fresh client with the program's defaults: the User-Agent above, connect
// time-out 20 s, receive time-out 60 s, a speed floor of 1 KiB/s over 60 s,
// at most 8 redirects, every status
// accepted, only http and https (also when redirected). Bodies kept in memory
// may travel compressed and arrive decoded; downloads and ranges are the
// resource's own bytes. Never fails.
[[nodiscard]] std::shared_ptr<HttpClient> createHttpClient();

}  // namespace solvane
