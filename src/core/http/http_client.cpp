/*
 * Runs HTTP requests on threads that each drive one curl multi handle, and answers through
 * futures. send() and download() check the address, pack a Transfer and queue it under a lock;
 * from then on the loop in run() owns it, and curl's callbacks fill the response or the file on
 * that same thread. finish() or fail() completes the promise. When this side ends a transfer
 * early, its stop field says why, and finish() reads that before curl's own code. Cancel and pause
 * requests are atomic flags that other threads set and the loop polls.
 */
#include "core/http/http_client.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSaveFile>
#include <QStringDecoder>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <pthread.h>
#include <sys/socket.h>

#include "core/app_log.h"

namespace solvane {
namespace {

using Clock = std::chrono::steady_clock;

// The caps for a request without maxBodyBytes: 64 MiB for a body kept in memory, 8 GiB for one
// that goes to a file or only to a callback.
constexpr std::int64_t kMemoryBodyCap = 64LL * 1024 * 1024;
constexpr std::int64_t kStreamBodyCap = 8LL * 1024 * 1024 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

void wakeNetworkThread();

}  // namespace

// The flag is atomic so that curl's write callback can read it without the lock. The mutex covers
// wake, which resume() calls while holding it.
struct HttpFlow::State {
  std::atomic<bool> paused{false};
  std::mutex mutex;
  std::function<void()> wake;  // of the thread running the transfer, while it runs
};

namespace {

// Why a transfer ended before curl finished it on its own.
enum class Stop {
  none,
  // The one early end that still counts as success: finish() marks the response as truncated.
  truncated,
  bodyTooLarge,
  cancelled,
  fileError,
  idle,
  overTime,
  tooSlow,
  callbackFailed
};

// After the hand-over its plain fields belong to the network thread and need no lock. curl keeps
// raw pointers to the object and to errorText, so it must stay at one address, which the owning
// unique_ptr ensures.
struct Transfer {
  HttpRequest request;
  HttpClientOptions options;
  QPromise<HttpResponse> promise;
  std::unique_ptr<QSaveFile> file;  // downloads only
  QString filePath;

  CURL *easy = nullptr;
  curl_slist *headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  HttpResponse response;
  std::int64_t received = 0;
  std::int64_t cap = 0;
  Stop stop = Stop::none;
  std::exception_ptr callbackError;  // thrown by a caller's callback; fails the request
  Clock::time_point lastProgress{};
  Clock::time_point lastActivity{};  // last byte received, or the moment the connection was ready
  Clock::duration idleLimit{};
  Clock::time_point startedAt{};
  std::optional<Clock::duration> totalLimit;
  // The speed floor's stretch: bytes (headers and body) so far, and when and
  // at what count the current stretch began; it begins at the first byte.
  std::int64_t bytesIn = 0;
  std::int64_t stretchBytes = 0;
  std::optional<Clock::time_point> stretchStart;
  bool connected = false;
  bool paused = false;  // curl holds the transfer for request.flow
  int socketErrno = 0;  // of the last socket that could not be made; curl keeps none

  // The order matters. wake is cleared first, under the mutex that resume() holds while calling
  // it, so no resume() reaches the multi handle through a finished transfer. The header list goes
  // last, because the easy handle refers to it until its cleanup. easy is null when the transfer
  // never started.
  ~Transfer() {
    if (easy) {
      {
        const std::lock_guard lock(request.flow.state().mutex);
        request.flow.state().wake = nullptr;
      }
      curl_easy_cleanup(easy);
    }
    if (headerList) curl_slist_free_all(headerList);
  }

  // Zero until a status line has arrived.
  [[nodiscard]] int currentStatus() const {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }

  bool headersReported = false;

  // Returns false when the callback threw.
  bool reportProgress(bool final) {
    if (!request.onProgress) return true;
    const auto now = Clock::now();
    // With chunks 30 ms apart, those at 30, 60 and 90 ms after the last report are skipped and the
    // one at 120 ms is reported. The final call from finish() is not held back.
    if (!final && now - lastProgress < kProgressInterval) return true;
    lastProgress = now;
    curl_off_t total = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    try {
      // A length that is unknown or zero is passed on as -1.
      request.onProgress(received, total > 0 ? static_cast<std::int64_t>(total) : -1);
    } catch (...) {
      // Kept here because the exception must not pass through curl's C frames; finish() hands it
      // to the promise.
      callbackError = std::current_exception();
      stop = Stop::callbackFailed;
      return false;
    }
    return true;
  }

  // Returns false to make curl abort the transfer.
  void counted(size_t size) {
    // Headers count as activity too, so they also restart the idle clock.
    lastActivity = Clock::now();
    if (!stretchStart) stretchStart = lastActivity;
    bytesIn += static_cast<std::int64_t>(size);
  }

  // Whether the speed floor ends the transfer now; starts the next stretch
  // when the last one was fast enough.
  bool belowFloor(Clock::time_point now) {
    // Zero or less in either option turns the floor off.
    if (options.lowSpeedLimit <= 0 || options.lowSpeedTime.count() <= 0) return false;
    // Before the first byte there is no speed to measure; the connect and idle limits cover that
    // wait. During a pause the stretch restarts on each check, so time held back on purpose does
    // not count as slowness.
    if (!stretchStart || paused) {
      if (stretchStart) stretchStart = now;
      stretchBytes = bytesIn;
      return false;
    }
    if (now - *stretchStart < options.lowSpeedTime) return false;
    // With 1000 bytes/s over 5000 ms the floor is 1000 * 5000 / 1000 = 5000 bytes: a stretch that
    // brought 4999 ends the transfer, one that brought 5000 starts the next.
    const std::int64_t floor = options.lowSpeedLimit * options.lowSpeedTime.count() / 1000;
    if (bytesIn - stretchBytes < floor) return true;
    stretchStart = now;
    stretchBytes = bytesIn;
    return false;
  }

  // Takes one chunk: limits first, then file or memory, then the caller's callbacks and the
  // progress report. A false return makes curl abort, and stop has to be set before it, or
  // finish() would see a plain curl error.
  bool receive(const char *data, size_t size) {
    counted(size);
    if (request.cancel.isCancelled()) {
      stop = Stop::cancelled;
      return false;
    }
    std::int64_t take = static_cast<std::int64_t>(size);
    bool truncate = false;
    // With stopAfterBytes 1000 and 900 received, a chunk of 300 is cut to 100. Zero ends the
    // transfer at the first chunk with an empty body; a negative value means no limit.
    if (request.stopAfterBytes >= 0 && received + take >= request.stopAfterBytes) {
      take = request.stopAfterBytes - received;
      truncate = true;
    }
    // Tested after the cut, so a body stopped exactly at the cap is accepted. A chunk that would
    // pass the cap is dropped whole.
    if (received + take > cap) {
      stop = Stop::bodyTooLarge;
      return false;
    }
    received += take;
    const QByteArrayView chunk(data, static_cast<qsizetype>(take));
    if (file) {
      if (file->write(chunk.data(), chunk.size()) != chunk.size()) {
        stop = Stop::fileError;
        return false;
      }
    } else if (request.keepBody) {
      response.body.append(chunk);
    }
    if (request.onChunk && !chunk.isEmpty()) {
      // No exception may unwind through libcurl.
      try {
        // Waits for the first non-empty chunk, so that the caller gets the headers of the response
        // whose body is arriving and not those of a redirect before it.
        if (request.onHeaders && !headersReported) {
          headersReported = true;
          request.onHeaders(response.headers);
        }
        if (!request.onChunk(currentStatus(), chunk)) truncate = true;
      } catch (...) {
        callbackError = std::current_exception();
        stop = Stop::callbackFailed;
        return false;
      }
    }
    if (!reportProgress(false)) return false;
    // Comes last, so that the final piece has already gone through storage, onChunk and the
    // progress report. A false answer from onChunk ends here as well.
    if (truncate) {
      stop = Stop::truncated;
      return false;
    }
    return true;
  }

  void header(const char *data, size_t size) {
    counted(size);
    QByteArray line(data, static_cast<qsizetype>(size));
    line = line.trimmed();
    if (line.startsWith("HTTP/")) {
      response.headers.clear();  // a new response (after a redirect or a 100 Continue)
      return;
    }
    const auto colon = line.indexOf(':');
    // Skips the blank line that closes the headers and lines with no name before the colon.
    // Repeated names are all kept, in order.
    if (colon <= 0) return;
    response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
};

// The pause is decided before receive() sees the chunk, since curl delivers the same bytes again
// later and they would be counted twice. A cancelled request is not paused, so receive() can abort
// it. A return value other than the chunk's size makes curl fail with a write error.
size_t onWrite(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  // curl keeps the chunk and hands it over again once resumed.
  if (t->request.flow.isPaused() && !t->request.cancel.isCancelled()) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  return t->receive(data, size * count) ? size * count : 0;
}

// Makes the socket in curl's place only to catch errno at once; finish() needs it to recognise a
// shortage on this machine.
curl_socket_t onOpenSocket(void *user, curlsocktype, curl_sockaddr *address) {
  const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  if (socket == CURL_SOCKET_BAD) static_cast<Transfer *>(user)->socketErrno = errno;
  return socket;
}

size_t onHeader(char *data, size_t size, size_t count, void *user) {
  static_cast<Transfer *>(user)->header(data, size * count);
  return size * count;
}

HttpErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::timeout;
    case CURLE_TOO_MANY_REDIRECTS: return HttpErrorKind::tooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_RANGE_ERROR: return HttpErrorKind::protocol;
    case CURLE_FILESIZE_EXCEEDED: return HttpErrorKind::bodyTooLarge;
    // Refused connections and failed name lookups, among others, end up here.
    default: return HttpErrorKind::network;
  }
}

}  // namespace

// Tells a shortage on this machine from a failure of the server or the route. curl's code is asked
// first, then the system's error number, then the text: CURLE_COULDNT_CONNECT with EMFILE is
// local, with ECONNREFUSED it is not.
bool isLocalTransferFailure(int curlCode, long osErrno, QStringView curlText) {
  switch (curlCode) {
    case CURLE_OK: return false;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT: return true;
    default: break;
  }
  switch (osErrno) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EADDRNOTAVAIL: return true;  // no free local port
    default: break;
  }
  // The name lookup runs on a thread of its own, with a socket pair to
  // report back; curl gives no error number when either cannot be made.
  return curlCode == CURLE_COULDNT_RESOLVE_HOST && curlText.contains(u"thread failed to start");
}

namespace {

bool isAllowedScheme(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A libcurl multi handle driven by a private loop: the program's one shared
// network thread, or a thread of an HttpThread. Transfers are handed over
// under a lock and owned by the thread from then on.
class NetworkThread {
 public:
  // The function-local static starts the thread on first use. The exchange lets a single call try
  // to register the shutdown routine, which needs an application object at that moment; otherwise
  // the static's destructor stops the thread at exit.
  static NetworkThread &instance() {
    static NetworkThread thread(QByteArray("network"), false);
    if (!thread.postRoutineAdded_.exchange(true) && QCoreApplication::instance()) {
      qAddPostRoutine([] { instance().shutdown(); });
    }
    return thread;
  }

  NetworkThread(const QByteArray &name, bool quickExit) : quickExit_(quickExit) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // Started in the body, when all members are initialised and multi_ is set, because run() uses
    // them at once.
    thread_ = std::thread([this] { run(); });
    // Named from here, so the name is in place once the constructor returns.
    pthread_setname_np(thread_.native_handle(), name.left(15).constData());
  }

  ~NetworkThread() {
    shutdown();
    curl_multi_cleanup(multi_);
  }

  NetworkThread(const NetworkThread &) = delete;
  NetworkThread &operator=(const NetworkThread &) = delete;

  // Tasks posted after a stop request are dropped. curl_multi_wakeup() may be called from any
  // thread, and one that comes before the loop reaches curl_multi_poll() makes that poll return at
  // once, so no wake-up is lost.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      tasks_.push_back(std::move(task));
    }
    curl_multi_wakeup(multi_);
  }

  // Raises the flag and wakes the loop without waiting for the thread to end; shutdown() adds the
  // wait.
  void requestStop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
  }

  [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  void submit(std::unique_ptr<Transfer> transfer) {
    {
      // The flag is tested and the transfer queued under one lock, the same one under which run()
      // empties the queue and reads the flag. So nothing can be queued after the loop's last pass.
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        pending_.push_back(std::move(transfer));
        transfer = nullptr;
      }
    }
    // Still holding the transfer means that the thread is stopping. It fails here, on the caller's
    // thread, so that its future completes all the same.
    if (transfer) {
      fail(*transfer, HttpErrorKind::cancelled, QStringLiteral("network shut down"));
      return;
    }
    curl_multi_wakeup(multi_);
  }

  // Ends every transfer (as cancelled) and the thread. For the shared
  // thread it runs when the application object goes, while the
  // continuations' thread pool and event loops still exist, or else at exit.
  void shutdown() {
    requestStop();
    // Lets one caller at a time reach the join; a later one finds the thread no longer joinable
    // and returns.
    std::lock_guard lock(joinMutex_);
    if (!thread_.joinable()) return;
    // Never join from the thread itself (its last owner may go there).
    if (isCurrent()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }

  void wakeup() { curl_multi_wakeup(multi_); }

 private:
  void start(std::unique_ptr<Transfer> t) {
    CURL *e = curl_easy_init();
    if (!e) {
      return fail(*t, std::make_exception_ptr(HttpException(
                          HttpErrorKind::network,
                          QStringLiteral("cannot start a transfer: %1").arg(t->request.url.toDisplayString()),
                          0, true)));
    }
    // Stored at once, so that ~Transfer() frees the handle however the transfer ends.
    t->easy = e;
    const HttpRequest &r = t->request;
    const HttpClientOptions &o = t->options;

    curl_easy_setopt(e, CURLOPT_URL, r.url.toEncoded().constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds redirects to the same two schemes as the first address; finish() turns curl's refusal
    // into refusedRedirect.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
    // Keeps curl from using signals for its time-outs, which do not go together with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Lets curl leave a running name lookup behind at cleanup instead of waiting for its thread.
    if (quickExit_) curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    // Compressed transfer for bodies read in memory; files and byte ranges
    // get the resource's own bytes, so sizes, progress and digests match.
    if (!t->file && !r.range) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(r.connectTimeout.value_or(o.connectTimeout).count()));
    t->idleLimit = r.receiveTimeout.value_or(o.receiveTimeout);
    t->lastActivity = Clock::now();
    // Checked by the loop rather than by curl, whose own time-out error
    // cannot be told apart from a connect time-out.
    t->startedAt = Clock::now();
    t->totalLimit = r.totalTimeout;
    if (r.method == HttpMethod::head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    // First 100 and last 199 give "100-199"; a negative last gives "100-", which means up to the
    // end.
    if (r.range) {
      const QByteArray range = QByteArray::number(r.range->first) + '-' +
                               (r.range->last >= 0 ? QByteArray::number(r.range->last) : QByteArray());
      curl_easy_setopt(e, CURLOPT_RANGE, range.constData());  // copied by curl
    }

    QByteArray userAgent = o.userAgent;
    for (const auto &[name, value] : r.headers) {
      // Taken out of the list and set through its own option below, so a request's value replaces
      // the client's and the header is not sent twice.
      if (name.compare("User-Agent", Qt::CaseInsensitive) == 0) {
        userAgent = value;
        continue;
      }
      // curl's own notation: "Name;" sends a header with an empty value, whereas "Name:" would
      // remove the header.
      const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
      t->headerList = curl_slist_append(t->headerList, line.constData());
    }
    curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.constData());
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());

    const bool inMemory = !t->file && t->request.keepBody;
    t->cap = r.maxBodyBytes.value_or(inMemory ? kMemoryBodyCap : kStreamBodyCap);

    {
      const std::lock_guard lock(t->request.flow.state().mutex);
      // resume() may run on another thread, where waking is all that curl permits on a multi
      // handle in use. The unpausing itself is therefore left to run().
      t->request.flow.state().wake = [multi = multi_] { curl_multi_wakeup(multi); };
    }
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      return fail(*t,
                  std::make_exception_ptr(HttpException(
                      HttpErrorKind::network,
                      QStringLiteral("cannot start a transfer: %1").arg(r.url.toDisplayString()), 0, true)));
    }
    // Keyed by the easy handle, because that is what curl's completion messages carry.
    active_.emplace(e, std::move(t));
  }

  static void fail(Transfer &t, std::exception_ptr error) {
    // The file goes before the promise, so the temporary file is gone when a continuation of the
    // future runs. The target path keeps whatever it held before.
    if (t.file) t.file->cancelWriting();
    t.file.reset();  // QSaveFile removes its temporary file
    t.promise.setException(std::move(error));
    t.promise.finish();
  }

  static void fail(Transfer &t, HttpErrorKind kind, const QString &message, int status = 0) {
    fail(t, std::make_exception_ptr(HttpException(kind, message, status)));
  }

  // Ends a transfer that was handed to curl. It judges in this order: the stop reason, curl's
  // code, the caller's acceptStatus, the last progress report, the file's commit. The first one to
  // fail completes the promise and the rest is skipped.
  void finish(std::unique_ptr<Transfer> t, CURLcode code) {
    // curl wants an easy handle off its multi handle before the cleanup, which ~Transfer() does
    // when t goes out of scope here.
    curl_multi_remove_handle(multi_, t->easy);
    HttpResponse &resp = t->response;
    resp.status = t->currentStatus();
    char *effective = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) resp.url = QUrl::fromEncoded(effective);
    long redirects = 0;
    curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_COUNT, &redirects);
    resp.redirects = static_cast<int>(redirects);
    // toDisplayString() leaves out a password in the address, so messages built from it do not
    // show one.
    const QString where = t->request.url.toDisplayString();

    switch (t->stop) {
      case Stop::callbackFailed: return fail(*t, t->callbackError);
      case Stop::cancelled:
        return fail(*t, HttpErrorKind::cancelled, QStringLiteral("cancelled: %1").arg(where));
      case Stop::bodyTooLarge:
        return fail(*t, HttpErrorKind::bodyTooLarge,
                    QStringLiteral("body larger than %1 bytes: %2").arg(t->cap).arg(where), resp.status);
      case Stop::fileError:
        return fail(*t, HttpErrorKind::file,
                    QStringLiteral("cannot write %1: %2").arg(t->filePath, t->file->errorString()));
      case Stop::idle:
        return fail(*t, HttpErrorKind::timeout,
                    QStringLiteral("no data for %1 ms: %2")
                        .arg(std::chrono::duration_cast<std::chrono::milliseconds>(t->idleLimit).count())
                        .arg(where));
      case Stop::overTime:
        return fail(*t, HttpErrorKind::totalTimeout,
                    QStringLiteral("not complete after %1 ms: %2")
                        .arg(std::chrono::duration_cast<std::chrono::milliseconds>(*t->totalLimit).count())
                        .arg(where),
                    resp.status);
      case Stop::tooSlow:
        return fail(*t, HttpErrorKind::tooSlow,
                    QStringLiteral("slower than %1 bytes/s for %2 ms: %3")
                        .arg(t->options.lowSpeedLimit)
                        .arg(t->options.lowSpeedTime.count())
                        .arg(where),
                    resp.status);
      // curl's code is a write error in this case, caused by onWrite() itself, and is ignored. The
      // status check and the commit below still apply.
      case Stop::truncated: resp.truncated = true; break;
      case Stop::none:
        if (code != CURLE_OK) {
          const QString detail =
              t->errorText[0] ? QString::fromUtf8(t->errorText) : QString::fromUtf8(curl_easy_strerror(code));
          // A redirect loop is an answer of the server: keep its status.
          const int status = code == CURLE_TOO_MANY_REDIRECTS ? resp.status : 0;
          // The request's own address was http or https (send() checks), so
          // a scheme curl refuses is a redirect's.
          if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            // The stored headers are those of the last response, the redirect itself, so Location
            // names the refused target. The message takes at most 200 characters of it.
            const QByteArray location = resp.header("location");
            const QString to = location.isEmpty() ? detail : QString::fromUtf8(location);
            return fail(*t, HttpErrorKind::refusedRedirect,
                        QStringLiteral("redirect to %1 refused: %2").arg(to.left(200), where), resp.status);
          }
          long osErrno = t->socketErrno;
          // The errno caught by onOpenSocket() comes first; curl's number is asked only when
          // making a socket did not fail.
          if (osErrno == 0) curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
          const bool local = isLocalTransferFailure(code, osErrno, detail);
          return fail(*t, std::make_exception_ptr(HttpException(
                              kindOf(code), QStringLiteral("%1: %2").arg(detail, where), status, local)));
        }
        break;
    }
    // Without acceptStatus each status passes, 404 and 500 included. The check comes before the
    // commit, so a rejected answer does not replace the target file, but its body has already gone
    // to onChunk.
    if (t->request.acceptStatus) {
      bool accepted = false;
      try {
        accepted = t->request.acceptStatus(resp.status);
      } catch (...) {
        return fail(*t, std::current_exception());
      }
      if (!accepted) {
        return fail(*t, HttpErrorKind::badStatus, QStringLiteral("status %1: %2").arg(resp.status).arg(where),
                    resp.status);
      }
    }
    // Also ahead of the commit, so that a throwing callback leaves the target file as it was.
    if (!t->reportProgress(true)) return fail(*t, t->callbackError);
    if (t->file) {
      // QSaveFile moves its temporary file onto the target at this point; until now the target
      // kept its former content.
      if (!t->file->commit()) {
        return fail(*t, HttpErrorKind::file,
                    QStringLiteral("cannot save %1: %2").arg(t->filePath, t->file->errorString()));
      }
      t->file.reset();
    }
    t->promise.addResult(std::move(resp));
    t->promise.finish();
  }

  // One pass takes the queued work, checks the limits of the active transfers, lets curl move
  // data, finishes what is done and then sleeps in curl_multi_poll(). Callers' callbacks and
  // posted tasks run on this thread, so a slow one holds up its other transfers.
  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> incoming;
      std::vector<std::function<void()>> tasks;
      bool stopping = false;
      {
        std::lock_guard lock(mutex_);
        // Swapped out so that tasks run without the lock and may call post() themselves; what they
        // add waits for the next pass.
        incoming.swap(pending_);
        tasks.swap(tasks_);
        stopping = stopping_;
      }
      // When stopping, queued tasks are dropped without running, while queued transfers are failed
      // below, since their futures must complete.
      if (!stopping) {
        for (auto &task : tasks) {
          // A task owns its failures; none may end the thread.
          try {
            task();
          } catch (...) {
            logSwallowed("network task");
          }
        }
        tasks.clear();
      }
      for (auto &t : incoming) {
        if (stopping) {
          fail(*t, HttpErrorKind::cancelled, QStringLiteral("network shut down"));
        } else {
          start(std::move(t));
        }
      }
      if (stopping) break;

      // Cancellation takes effect at once, also while a transfer waits for
      // bytes. The idle clock runs from the moment the connection is ready;
      // before that the connect time-out rules.
      const auto now = Clock::now();
      for (auto it = active_.begin(); it != active_.end();) {
        Transfer &t = *it->second;
        // curl gives 0 here until the connection is ready for the request. Up to then lastActivity
        // moves along with now, which keeps the idle test false.
        if (!t.connected) {
          curl_off_t ready = 0;
          curl_easy_getinfo(t.easy, CURLINFO_PRETRANSFER_TIME_T, &ready);
          if (ready > 0) {
            t.connected = true;
            t.lastActivity = std::max(t.lastActivity, now);
          } else {
            t.lastActivity = now;
          }
        }
        if (t.paused) {
          // Held back on purpose: not idle.
          t.lastActivity = now;
          if (!t.request.flow.isPaused()) {
            t.paused = false;
            // May hand over the kept chunk at once, and that may end the transfer.
            const CURLcode resumed = curl_easy_pause(t.easy, CURLPAUSE_CONT);
            if (resumed != CURLE_OK || t.stop != Stop::none) {
              // finish() takes ownership, so the entry is moved out and erased first. erase()
              // returns the next entry, hence the continue without an increment.
              auto owned = std::move(it->second);
              it = active_.erase(it);
              // When the kept chunk ended the transfer, stop holds the reason and this code only
              // stands in for it.
              finish(std::move(owned), resumed != CURLE_OK ? resumed : CURLE_WRITE_ERROR);
              continue;
            }
          }
        }
        const bool cancelled = t.request.cancel.isCancelled() || t.promise.isCanceled();
        // Counts from start(), with pauses but without the time spent in the queue.
        const bool overTime = t.totalLimit && now - t.startedAt > *t.totalLimit;
        // Negative when a resume just above delivered a chunk, as lastActivity is then later than
        // now; the test is false, as it should be.
        const bool idle = now - t.lastActivity > t.idleLimit;
        // Asked last and only if nothing else applies, because belowFloor() also moves the stretch
        // on.
        const bool slow = !cancelled && !overTime && !idle && t.belowFloor(now);
        if (cancelled || overTime || idle || slow) {
          // When several limits are passed in the same pass, the first in this order is reported:
          // a cancelled request that is also idle ends as cancelled.
          t.stop = cancelled  ? Stop::cancelled
                   : overTime ? Stop::overTime
                   : idle     ? Stop::idle
                              : Stop::tooSlow;
          auto owned = std::move(it->second);
          it = active_.erase(it);
          finish(std::move(owned), CURLE_ABORTED_BY_CALLBACK);
        } else {
          ++it;
        }
      }

      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg *msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active_.find(msg->easy_handle);
        // Handles no longer in the map have been finished already.
        if (it == active_.end()) continue;
        auto owned = std::move(it->second);
        active_.erase(it);
        // The result is read as an argument, before finish() removes the handle; curl does not
        // keep the message valid beyond that.
        finish(std::move(owned), msg->data.result);
      }
      // A bounded wait, so futures cancelled by their holder are noticed too.
      curl_multi_poll(multi_, nullptr, 0, active_.empty() ? 10'000 : 200, nullptr);
    }
    // What is still active at shutdown is taken off the multi handle here; clear() then frees the
    // easy handles through ~Transfer().
    for (auto &[easy, t] : active_) {
      curl_multi_remove_handle(multi_, easy);
      fail(*t, HttpErrorKind::cancelled, QStringLiteral("network shut down"));
    }
    active_.clear();
  }

  CURLM *multi_ = nullptr;
  const bool quickExit_;
  std::atomic<bool> postRoutineAdded_{false};
  std::thread thread_;
  std::mutex joinMutex_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> pending_;                // guarded by mutex_
  std::vector<std::function<void()>> tasks_;                      // guarded by mutex_
  bool stopping_ = false;                                         // guarded by mutex_
  std::unordered_map<CURL *, std::unique_ptr<Transfer>> active_;  // network thread only
};

}  // namespace

// Only these threads use the quick exit; the shared one passes false.
struct HttpThread::Impl : NetworkThread {
  explicit Impl(const QByteArray &name) : NetworkThread(name, true) {}
};

namespace {

void wakeNetworkThread() { NetworkThread::instance().wakeup(); }

// Gives refusals that occur before a thread is involved the same form as later failures: a
// finished future that holds the exception.
QFuture<HttpResponse> failed(HttpErrorKind kind, const QString &message) {
  QPromise<HttpResponse> promise;
  auto future = promise.future();
  promise.start();
  promise.setException(std::make_exception_ptr(HttpException(kind, message)));
  promise.finish();
  return future;
}

QFuture<HttpResponse> submit(std::unique_ptr<Transfer> t) {
  // Started before the hand-over, so that a stopping thread can fail the transfer through the same
  // promise. The future has to be taken now, since t is gone after the move.
  t->promise.start();
  auto future = t->promise.future();
  // The transfer keeps no reference to its thread: it may be the last thing
  // the thread itself destroys.
  std::shared_ptr<HttpThread> own = std::move(t->options.thread);
  NetworkThread &thread = own ? own->impl() : NetworkThread::instance();
  thread.submit(std::move(t));
  return future;
}

}  // namespace

HttpThread::HttpThread(const QByteArray &name) : impl_(std::make_unique<Impl>(name)) {}

HttpThread::~HttpThread() = default;

void HttpThread::post(std::function<void()> task) { impl_->post(std::move(task)); }

void HttpThread::stop() { impl_->requestStop(); }

bool HttpThread::isCurrent() const { return impl_->isCurrent(); }

const char *httpErrorKindName(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::network: return "network";
    case HttpErrorKind::timeout: return "timeout";
    case HttpErrorKind::totalTimeout: return "totalTimeout";
    case HttpErrorKind::tooSlow: return "tooSlow";
    case HttpErrorKind::tooManyRedirects: return "tooManyRedirects";
    case HttpErrorKind::refusedRedirect: return "refusedRedirect";
    case HttpErrorKind::bodyTooLarge: return "bodyTooLarge";
    case HttpErrorKind::cancelled: return "cancelled";
    case HttpErrorKind::protocol: return "protocol";
    case HttpErrorKind::badStatus: return "badStatus";
    case HttpErrorKind::file: return "file";
  }
  return "unknown";
}

HttpException::HttpException(HttpErrorKind kind, QString message, int status, bool local)
    : Error(std::move(message)), kind_(kind), status_(status), local_(local) {
  // what() gets the kind in front, as in "timeout: no data for 500 ms: ...", while message() stays
  // without it. The parameter has been moved from, hence this->message().
  setWhat(QString::fromLatin1(httpErrorKindName(kind)) + QStringLiteral(": ") + this->message());
}

HttpCancel::HttpCancel() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

void HttpCancel::cancel() const {
  // Only the first call wakes the shared thread. A transfer on an HttpThread notices the flag on
  // its next pass, which the bounded poll brings within about 200 ms.
  if (!flag_->exchange(true)) wakeNetworkThread();
}

bool HttpCancel::isCancelled() const noexcept { return flag_->load(); }

HttpFlow::HttpFlow() : state_(std::make_shared<State>()) {}

// Takes effect at the next chunk, which onWrite() then holds back; headers still arrive.
void HttpFlow::pause() const { state_->paused = true; }

void HttpFlow::resume() const {
  // Only the call that really ends a pause goes on to wake the loop.
  if (!state_->paused.exchange(false)) return;
  const std::lock_guard lock(state_->mutex);
  // Called under the mutex, so ~Transfer() cannot clear wake in the middle of the call. It is null
  // when no transfer is running.
  if (state_->wake) state_->wake();
}

bool HttpFlow::isPaused() const noexcept { return state_->paused.load(); }

QByteArray HttpResponse::header(QByteArrayView name) const {
  // Searches from the end, so the last of several equal names wins. A missing header and one
  // without a value both give an empty result.
  for (auto it = headers.crbegin(); it != headers.crend(); ++it) {
    if (QByteArrayView(it->first).compare(name, Qt::CaseInsensitive) == 0) return it->second;
  }
  return {};
}

bool HttpResponse::isJson() const {
  const QByteArray type = header("Content-Type").toLower();
  const auto semicolon = type.indexOf(';');
  // Parameters are cut off first: "application/problem+json; charset=utf-8" becomes
  // "application/problem+json" and matches by its ending.
  const QByteArray mime = (semicolon < 0 ? type : type.left(semicolon)).trimmed();
  return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}

QString HttpResponse::text() const {
  const QByteArray type = header("Content-Type");
  // Searched in a lower-case copy but cut from the original; the positions agree because toLower()
  // keeps the length. The 8 below is the length of "charset=".
  const auto at = type.toLower().indexOf("charset=");
  if (at >= 0) {
    QByteArray charset = type.mid(at + 8);
    const auto end = charset.indexOf(';');
    if (end >= 0) charset.truncate(end);
    charset = charset.trimmed();
    if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
      charset = charset.mid(1, charset.size() - 2);
    QStringDecoder decoder(charset.constData());
    // A charset that Qt does not know falls through to UTF-8, as a missing one does.
    if (decoder.isValid()) return decoder.decode(body);
  }
  return QString::fromUtf8(body);
}

nlohmann::json HttpResponse::json() const {
  // Parsed with exceptions off, so that bad input gives a discarded value, which becomes an
  // HttpException with the response's status instead of a parser exception.
  auto value = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
  if (value.is_discarded()) {
    throw HttpException(HttpErrorKind::protocol, QStringLiteral("not JSON: %1").arg(url.toDisplayString()),
                        status);
  }
  return value;
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

QFuture<HttpResponse> HttpClient::get(const QUrl &url) { return send(HttpRequest{.url = url}); }

QFuture<HttpResponse> HttpClient::send(HttpRequest request) {
  if (!request.url.isValid() || !isAllowedScheme(request.url)) {
    return failed(HttpErrorKind::protocol,
                  QStringLiteral("unsupported address: %1").arg(request.url.toDisplayString()));
  }
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  // The options are copied, the pointer to the thread included, so the transfer does not depend on
  // the client living on.
  t->options = options_;
  return submit(std::move(t));
}

QFuture<HttpResponse> HttpClient::download(HttpRequest request, const QString &filePath) {
  // Checked before the file is opened, so a refused address creates nothing on disk.
  if (!request.url.isValid() || !isAllowedScheme(request.url)) {
    return failed(HttpErrorKind::protocol,
                  QStringLiteral("unsupported address: %1").arg(request.url.toDisplayString()));
  }
  auto t = std::make_unique<Transfer>();
  t->file = std::make_unique<QSaveFile>(filePath);
  t->filePath = filePath;
  // Opened here so the file object belongs to no event loop it could miss; it
  // is only written on the network thread from now on.
  if (!t->file->open(QIODevice::WriteOnly)) {
    return failed(HttpErrorKind::file,
                  QStringLiteral("cannot create %1: %2").arg(filePath, t->file->errorString()));
  }
  t->file->moveToThread(nullptr);
  request.keepBody = false;
  t->request = std::move(request);
  t->options = options_;
  return submit(std::move(t));
}

std::shared_ptr<HttpClient> createHttpClient() { return std::make_shared<HttpClient>(); }

}  // namespace solvane
