/*
 * Drives the HTTP client against a local server whose routes can delay, stall, trickle, redirect
 * or never end. A test registers a route, sends a request and checks either the response or the
 * HttpException that comes out of the future. Limits are tested from both sides, with a request
 * that just passes and one that fails. Callbacks run while the test thread goes on, so what they
 * share with it is atomic or locked, and what they capture by reference has to outlive the
 * request. The download tests add what is left on disk.
 */
#include "core/http/http_client.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "support/gzip.h"
#include "support/http_server.h"
#include "support/temp_home.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace solvane {
namespace {

HttpException failure(QFuture<HttpResponse> future) {
  try {
    (void)test::awaitBlocking(future);
  } catch (const HttpException &e) {
    return e;
  }
  ADD_FAILURE() << "request did not fail";
  return HttpException(HttpErrorKind::network, {});
}

HttpErrorKind failureKind(QFuture<HttpResponse> future) { return failure(std::move(future)).kind(); }

// The server is declared first and so is destroyed last, after the fixture's client.
class HttpClientTest : public ::testing::Test {
 protected:
  test::HttpServer server;
  std::shared_ptr<HttpClient> client = createHttpClient();
};

TEST_F(HttpClientTest, SendsUserAgentAndDeliversEveryStatus) {
  for (const int status : {200, 204, 404, 500, 503}) {
    // The same path gets a new reply each round. An error status such as 404 or 500 is an ordinary
    // response; it becomes a failure only when the request sets acceptStatus.
    server.route("/s", {.status = status, .body = status == 204 ? "" : "body"});
    const HttpResponse r = client->get(server.url("/s")).result();
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, status == 204 ? "" : "body");
  }
  const auto seen = server.requestsTo("/s");
  ASSERT_FALSE(seen.empty());
  for (const auto &r : seen) EXPECT_EQ(r.header("User-Agent"), kHttpUserAgent);
}

TEST_F(HttpClientTest, RequestHeadersAddToOrReplaceTheDefaults) {
  server.route("/h", {.body = "x", .headers = {{"X-Reply", "yes"}}});
  const HttpResponse r = client
                             ->send({.url = server.url("/h"),
                                     .headers = {{"User-Agent", "Channel/1.0"}, {"Referer", "http://a/"}}})
                             .result();
  // Asked for in lower case although the server sends X-Reply, as header names do not depend on
  // case.
  EXPECT_EQ(r.header("x-reply"), "yes");
  const auto seen = server.requestsTo("/h");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent"), "Channel/1.0");
  EXPECT_EQ(seen[0].header("Referer"), "http://a/");
}

TEST_F(HttpClientTest, FollowsEightRedirectsAndRefusesTheNinth) {
  // The number in the path is the count of redirects still to come: /hop/8 takes eight steps to
  // /hop/0, which answers "end", and /hop/9 needs one too many.
  server.redirectChain("/hop", 9);
  const HttpResponse r = client->get(server.url("/hop/8")).result();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "end");
  EXPECT_EQ(r.redirects, 8);
  // The response carries the address it finally came from, not the one asked for.
  EXPECT_EQ(r.url, server.url("/hop/0"));
  EXPECT_EQ(failureKind(client->get(server.url("/hop/9"))), HttpErrorKind::tooManyRedirects);

  server.redirect("/loop", "/loop");
  EXPECT_EQ(failureKind(client->get(server.url("/loop"))), HttpErrorKind::tooManyRedirects);
  // The server did answer: the failure keeps its last status.
  server.redirect("/loop307", "/loop307", 307);
  EXPECT_EQ(failure(client->get(server.url("/loop307"))).status(), 307);
}

TEST_F(HttpClientTest, RefusesSchemesOtherThanHttp) {
  test::TempDir dir;
  QFile local(dir.file("secret.txt"));
  ASSERT_TRUE(local.open(QIODevice::WriteOnly));
  local.write("secret");
  local.close();
  // The file exists and can be read, so a client that followed the link would succeed and the test
  // would notice.
  const QByteArray fileUrl = QUrl::fromLocalFile(local.fileName()).toEncoded();
  server.redirect("/to-file", fileUrl);
  server.redirect("/to-data", "data:text/plain,secret");
  // A redirect's target is refused as such, with its address.
  const HttpException toFile = failure(client->get(server.url("/to-file")));
  EXPECT_EQ(toFile.kind(), HttpErrorKind::refusedRedirect);
  EXPECT_TRUE(toFile.message().contains(u"file:")) << toFile.message().toStdString();
  EXPECT_EQ(failureKind(client->get(server.url("/to-data"))), HttpErrorKind::refusedRedirect);
  // The same address given directly is a protocol error; refusedRedirect is kept for targets that
  // a server named.
  EXPECT_EQ(failureKind(client->get(QUrl::fromEncoded(fileUrl))), HttpErrorKind::protocol);
  EXPECT_EQ(failureKind(client->get(QUrl("ftp://127.0.0.1/x"))), HttpErrorKind::protocol);
}

TEST_F(HttpClientTest, ReceiveTimeoutIsAnIdleLimit) {
  // Sends 10 of 1000 bytes and then nothing, so the limit has to strike in the middle of a body.
  // The silent route covers the wait for the first byte.
  server.route("/stall", {.body = QByteArray(1000, 'a'), .stallAfter = 10});
  server.route("/silent", {.body = "late", .delay = 60s});
  // Slower in total than the limit, but never idle for as long.
  server.route("/slow", {.body = "abcdef", .pieceSize = 1, .piecePause = 250ms});
  const HttpRequest base{.receiveTimeout = 1s};

  HttpRequest stall = base;
  stall.url = server.url("/stall");
  EXPECT_EQ(failureKind(client->send(stall)), HttpErrorKind::timeout);
  HttpRequest silent = base;
  silent.url = server.url("/silent");
  EXPECT_EQ(failureKind(client->send(silent)), HttpErrorKind::timeout);
  HttpRequest slow = base;
  slow.url = server.url("/slow");
  EXPECT_EQ(client->send(slow).result().body, "abcdef");
}

TEST_F(HttpClientTest, TotalTimeoutEndsASteadyTrickle) {
  // Never idle for as long as the receive time-out, but far from complete.
  server.route("/trickle", {.body = QByteArray(100, 't'), .pieceSize = 1, .piecePause = 100ms});
  server.route("/quick", {.body = "done"});
  const HttpException e =
      failure(client->send({.url = server.url("/trickle"), .receiveTimeout = 5s, .totalTimeout = 1s}));
  EXPECT_EQ(e.kind(), HttpErrorKind::totalTimeout);
  // The headers had arrived before the limit struck, so the failure still knows the status.
  EXPECT_EQ(e.status(), 200);
  EXPECT_EQ(client->send({.url = server.url("/quick"), .totalTimeout = 1s}).result().body, "done");
}

// One byte every 50 ms is never idle for long, and would hold a request as
// long as it lasts; the floor (here 1 KiB/s over 1 s) ends it. A fast body
// and one held back by its reader pass.
TEST_F(HttpClientTest, SpeedFloorEndsASlowTrickle) {
  // Pins the defaults. The client below shortens only the time, so its limit of 1024 bytes/s is
  // the default one.
  EXPECT_EQ(client->options().lowSpeedLimit, 1024);
  EXPECT_EQ(client->options().lowSpeedTime, std::chrono::milliseconds(60'000));
  const auto floored = std::make_shared<HttpClient>(HttpClientOptions{.lowSpeedTime = 1s});
  // One byte every 50 ms is about 20 bytes/s, far below the floor of 1024.
  server.route("/trickle", {.body = "x", .piecePause = 50ms, .endless = true});
  server.route("/fast", {.body = QByteArray(1 << 20, 'f')});
  const HttpException e = failure(floored->get(server.url("/trickle")));
  EXPECT_EQ(e.kind(), HttpErrorKind::tooSlow);
  EXPECT_EQ(e.status(), 200);
  EXPECT_TRUE(e.message().startsWith("slower than 1024 bytes/s for 1000 ms")) << e.message().toStdString();
  EXPECT_EQ(floored->get(server.url("/fast")).result().body.size(), 1 << 20);

  HttpFlow flow;
  std::atomic<qsizetype> got{0};
  HttpRequest held{.url = server.url("/fast"), .flow = flow, .keepBody = false};
  // Only the first chunk pauses, as got is still 0 then. The pause comes before got is raised, so
  // once the test sees got above 0 the body is already held.
  held.onChunk = [&](int, QByteArrayView chunk) {
    if (got == 0) flow.pause();
    got += chunk.size();
    return true;
  };
  QFuture<HttpResponse> holding = floored->send(std::move(held));
  ASSERT_TRUE(test::waitFor("the pause", [&] { return got > 0; }));
  // Held for longer than the floor's stretch.
  server.route("/late", {.body = "x", .delay = 1500ms});
  EXPECT_EQ(test::await(floored->get(server.url("/late"))).body, "x");
  EXPECT_FALSE(holding.isFinished());
  flow.resume();
  (void)test::await(holding);
  EXPECT_EQ(got, 1 << 20);
}

TEST_F(HttpClientTest, BodyCapStopsEndlessStreams) {
  server.route("/endless", {.endless = true});
  EXPECT_EQ(failureKind(client->send({.url = server.url("/endless"), .maxBodyBytes = 1 << 20})),
            HttpErrorKind::bodyTooLarge);
  // The default cap of in-memory bodies.
  EXPECT_EQ(failureKind(client->get(server.url("/endless"))), HttpErrorKind::bodyTooLarge);

  // The cap is inclusive: 1000 bytes pass a cap of 1000 and fail one of 999.
  server.route("/exact", {.body = QByteArray(1000, 'b')});
  EXPECT_EQ(client->send({.url = server.url("/exact"), .maxBodyBytes = 1000}).result().body.size(), 1000);
  EXPECT_EQ(failureKind(client->send({.url = server.url("/exact"), .maxBodyBytes = 999})),
            HttpErrorKind::bodyTooLarge);
}

TEST_F(HttpClientTest, ProbingTakesTheFirstBytesHeadAndRanges) {
  server.route("/live", {.endless = true});
  // Unlike maxBodyBytes, which fails the request, stopAfterBytes ends it successfully with exactly
  // that many bytes and marks it as truncated.
  HttpResponse first = client->send({.url = server.url("/live"), .stopAfterBytes = 100}).result();
  EXPECT_TRUE(first.truncated);
  EXPECT_EQ(first.body.size(), 100);

  std::atomic<int> chunks = 0;
  HttpResponse streamed = client
                              ->send({.url = server.url("/live"),
                                      .onChunk =
                                          [&](int status, QByteArrayView) {
                                            EXPECT_EQ(status, 200);
                                            // Returning false ends the transfer: the first two
                                            // chunks give true, the third makes 3 < 3 false, and
                                            // no fourth may follow.
                                            return ++chunks < 3;
                                          },
                                      .keepBody = false})
                              .result();
  EXPECT_TRUE(streamed.truncated);
  EXPECT_EQ(chunks, 3);
  EXPECT_TRUE(streamed.body.isEmpty());

  server.route("/file", {.body = "0123456789", .ranges = true});
  const HttpResponse head = client->send({.url = server.url("/file"), .method = HttpMethod::head}).result();
  EXPECT_EQ(head.status, 200);
  // A HEAD answer announces the length of the body without sending one.
  EXPECT_EQ(head.header("Content-Length"), "10");
  EXPECT_TRUE(head.body.isEmpty());
  // Both ends of the range count, so 2 to 4 are three bytes, "234".
  const HttpResponse part = client->send({.url = server.url("/file"), .range = HttpRange{2, 4}}).result();
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "234");
}

TEST_F(HttpClientTest, AcceptStatusTurnsOtherStatusesIntoFailures) {
  server.route("/gone", {.status = 410, .body = "gone"});
  // The predicate decides alone which statuses are a success; without it this 410 would be
  // delivered as a response.
  const auto only2xx = [](int s) { return s >= 200 && s < 300; };
  EXPECT_EQ(failureKind(client->send({.url = server.url("/gone"), .acceptStatus = only2xx})),
            HttpErrorKind::badStatus);
}

TEST_F(HttpClientTest, AnExceptionOfACallbackFailsTheRequest) {
  server.route("/live", {.endless = true});
  auto future = client->send(
      {.url = server.url("/live"),
       .onChunk = [](int, QByteArrayView) -> bool { throw std::runtime_error("parser gave up"); },
       .keepBody = false});
  // The inner catch checks the text and throws again so that EXPECT_THROW can check the type. Both
  // have to survive the way from the callback through the future.
  EXPECT_THROW(
      {
        try {
          (void)future.result();
        } catch (const std::runtime_error &e) {
          EXPECT_STREQ(e.what(), "parser gave up");
          throw;
        }
      },
      std::runtime_error);
}

// Each chunk pauses the body; the test resumes it. No chunk may come while
// paused, and a pause longer than the receive time-out is no time-out.
TEST_F(HttpClientTest, APausedBodyWaitsUntilResumedAndArrivesWhole) {
  QByteArray body(4 << 20, Qt::Uninitialized);
  // The pattern repeats only every 1280 bytes (1280 * 7 / 5 = 1792 = 7 * 256), so a lost, doubled
  // or swapped piece shows up in the comparison unless it is a multiple of that long.
  for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 / 5);
  server.route("/big", {.body = body});
  server.route("/late", {.body = "x", .delay = 1500ms});
  HttpFlow flow;
  std::mutex mutex;
  bool held = false;
  int whilePaused = 0;
  QByteArray got;
  auto future = client->send({.url = server.url("/big"),
                              .receiveTimeout = 500ms,
                              .onChunk =
                                  [&](int, QByteArrayView chunk) {
                                    // The lock covers setting held and pausing together. Otherwise
                                    // the test could see held, resume, and only then have the body
                                    // paused, with nobody left to resume it.
                                    const std::lock_guard lock(mutex);
                                    // held stays true from one chunk until the test resumes, so a
                                    // chunk that finds it set came during a pause.
                                    if (held) ++whilePaused;
                                    held = true;
                                    got += chunk;
                                    flow.pause();
                                    return true;
                                  },
                              .flow = flow,
                              .keepBody = false});
  const auto isHeld = [&] {
    const std::lock_guard lock(mutex);
    return held;
  };
  ASSERT_TRUE(test::waitUntil(isHeld));
  // Keeps the body paused for 1.5 s, three times its receive time-out of 500 ms.
  EXPECT_EQ(test::await(client->get(server.url("/late"))).body, "x");
  while (!future.isFinished()) {
    // The second condition is needed for the last chunk: after it no further one sets held, and
    // the loop would wait in vain.
    ASSERT_TRUE(test::waitUntil([&] { return isHeld() || future.isFinished(); }));
    const std::lock_guard lock(mutex);
    // Cleared before the resume, or the next chunk would be counted as one that came during the
    // pause.
    held = false;
    flow.resume();
  }
  EXPECT_FALSE(future.result().truncated);
  EXPECT_EQ(whilePaused, 0);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of bytes.
  EXPECT_TRUE(got == body) << got.size();
}

TEST_F(HttpClientTest, CancelAbortsAWaitingRequest) {
  server.route("/never", {.body = "x", .delay = 60s});
  HttpCancel cancel;
  auto future = client->send({.url = server.url("/never"), .cancel = cancel});
  // Cancelling earlier might hit a request that was not sent yet, which is the second case below.
  ASSERT_TRUE(
      test::waitFor("the request to reach the server", [&] { return !server.requestsTo("/never").empty(); }));
  // The cancellation is lasting: a later request given the same object fails too, without a reset.
  cancel.cancel();
  EXPECT_EQ(failureKind(future), HttpErrorKind::cancelled);
  // Cancelled before it starts.
  EXPECT_EQ(failureKind(client->send({.url = server.url("/never"), .cancel = cancel})),
            HttpErrorKind::cancelled);
}

TEST_F(HttpClientTest, ConnectionFailureIsANetworkError) {
  // Takes the address of a server that is destroyed at the end of the block, so nothing listens
  // there any more when the client connects.
  QUrl closed;
  {
    test::HttpServer gone;
    closed = gone.url("/x");
  }
  const HttpException refused = failure(client->get(closed));
  EXPECT_EQ(refused.kind(), HttpErrorKind::network);
  EXPECT_FALSE(refused.isLocal()) << "a refused connection is the server's answer";
}

TEST(HttpFailure, LocalFailuresAreToldFromTheServersAndTheNetworks) {
  // Three things can mark a failure as local: the system's error number (EMFILE), the curl code by
  // itself (CURLE_OUT_OF_MEMORY with 0), or only the text, as for the resolver thread that did not
  // start. The code alone is not enough for CURLE_COULDNT_CONNECT, which appears on both sides.
  // With CURLE_OK a left-over error number means nothing.
  const struct {
    CURLcode code;
    long osErrno;
    const char *text;
    bool local;
  } cases[] = {
      {CURLE_COULDNT_CONNECT, EMFILE, "Failed to connect to h port 80: Too many open files", true},
      {CURLE_COULDNT_CONNECT, ENFILE, "", true},
      {CURLE_COULDNT_CONNECT, EADDRNOTAVAIL, "", true},
      {CURLE_SEND_ERROR, ENOBUFS, "", true},
      {CURLE_RECV_ERROR, ENOMEM, "", true},
      {CURLE_OUT_OF_MEMORY, 0, "", true},
      {CURLE_FAILED_INIT, 0, "", true},
      {CURLE_COULDNT_RESOLVE_HOST, 0, "getaddrinfo() thread failed to start", true},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, "Connection refused", false},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, "", false},
      {CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: nowhere.example", false},
      {CURLE_RECV_ERROR, ECONNRESET, "", false},
      {CURLE_OPERATION_TIMEDOUT, 0, "", false},
      {CURLE_PEER_FAILED_VERIFICATION, 0, "", false},
      {CURLE_OK, EMFILE, "", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isLocalTransferFailure(c.code, c.osErrno, QString::fromLatin1(c.text)), c.local)
        << curl_easy_strerror(c.code) << " / " << std::strerror(static_cast<int>(c.osErrno));
  }
}

TEST_F(HttpClientTest, DecodesJsonAndText) {
  server.route("/j",
               {.body = R"({"a":[1,2]})", .headers = {{"Content-Type", "application/json; charset=utf-8"}}});
  // The byte e9 is é in ISO-8859-1 but not valid UTF-8 on its own, so the text comes out right
  // only if the declared charset is used.
  server.route("/t", {.body = "caf\xe9", .headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}}});
  server.route("/bad", {.body = "<html>", .headers = {{"Content-Type", "text/html"}}});
  const HttpResponse j = client->get(server.url("/j")).result();
  EXPECT_TRUE(j.isJson());
  EXPECT_EQ(j.json()["a"][1], 2);
  EXPECT_EQ(client->get(server.url("/t")).result().text(), QStringLiteral("caf\u00e9"));
  const HttpResponse bad = client->get(server.url("/bad")).result();
  EXPECT_FALSE(bad.isJson());
  // A body that is no JSON throws the client's own exception type, so callers need not catch the
  // parser's.
  EXPECT_THROW((void)bad.json(), HttpException);
}

TEST_F(HttpClientTest, ResultsCanBeAwaitedInCoroutines) {
  server.route("/c", {.body = "co"});
  // Kept in a variable because the coroutine reaches its captures through the lambda object, which
  // has to live until the task is done.
  auto task = [&]() -> QCoro::Task<QByteArray> {
    const HttpResponse r = co_await client->get(server.url("/c"));
    co_return r.body;
  };
  EXPECT_EQ(test::await(task()), "co");
  EXPECT_EQ(test::await(client->get(server.url("/c"))).body, "co");
}

TEST_F(HttpClientTest, RequestsRunInParallelOnSeparateConnections) {
  constexpr int kParallel = 12;
  // Each answer waits until every request has arrived, so they overlap for sure.
  server.route("/p", test::HttpServer::Handler([&](const test::RecordedRequest &) {
                 // Gives up after 2000 * 5 ms = 10 s and answers anyway, so requests that do not
                 // overlap make the connection count fail instead of hanging the test.
                 for (int i = 0; i < 2000 && static_cast<int>(server.requestsTo("/p").size()) < kParallel;
                      ++i)
                   QThread::msleep(5);
                 return test::Reply{.body = "p"};
               }));
  QList<QFuture<HttpResponse>> futures;
  // Each request comes from a client of its own, and all are started before the first result is
  // awaited; waiting inside this loop would keep the handler from ever seeing twelve.
  for (int i = 0; i < kParallel; ++i) futures.append(createHttpClient()->get(server.url("/p")));
  for (auto &f : futures) EXPECT_EQ(f.result().body, "p");
  EXPECT_EQ(server.maxOpenConnections(), kParallel);
}

TEST_F(HttpClientTest, SequentialRequestsReuseAConnection) {
  server.route("/k", {.body = "k"});
  // Each round makes a new client and waits for its result. That the server still sees a single
  // connection means that open connections are shared between clients and outlive them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(createHttpClient()->get(server.url("/k")).result().body, "k");
  EXPECT_EQ(server.requestCount(), 5);
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(HttpClientTest, CompressedBodiesAreDecodedAndCappedByTheirDecodedSize) {
  const QByteArray plain(10 << 20, '\0');
  // Ten MiB of zeros pack into far less than the 1 MiB cap used below, so that cap can only strike
  // if the decoded bytes are counted.
  const QByteArray packed = test::gzip(plain);
  server.route("/z", test::HttpServer::Handler([&](const test::RecordedRequest &r) {
                 // Answers "raw" to a client that does not offer gzip, which would then fail the
                 // comparison with the plain body.
                 if (!r.header("Accept-Encoding").contains("gzip")) return test::Reply{.body = "raw"};
                 return test::Reply{.body = packed, .headers = {{"Content-Encoding", "gzip"}}};
               }));
  EXPECT_EQ(client->get(server.url("/z")).result().body, plain);
  EXPECT_EQ(failureKind(client->send({.url = server.url("/z"), .maxBodyBytes = 1 << 20})),
            HttpErrorKind::bodyTooLarge);
}

class HttpDownloadTest : public HttpClientTest {
 protected:
  test::TempDir dir;
  // Hidden files are listed too, so that a partial file left under a hidden name would not go
  // unnoticed.
  [[nodiscard]] QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(HttpDownloadTest, WritesTheBodyAndReportsProgress) {
  const QByteArray body(300'000, 'd');
  server.route("/big", {.body = body, .pieceSize = 100'000});
  std::atomic<std::int64_t> lastReceived = 0;
  std::atomic<std::int64_t> lastTotal = 0;
  const QString target = dir.file("guide.xml");
  const HttpResponse r = client
                             ->download({.url = server.url("/big"),
                                         .onProgress =
                                             [&](std::int64_t received, std::int64_t total) {
                                               lastReceived = received;
                                               lastTotal = total;
                                             }},
                                        target)
                             .result();
  EXPECT_EQ(r.status, 200);
  // The body goes to the file alone and is not kept in memory as well.
  EXPECT_TRUE(r.body.isEmpty());
  // The last report has to name the full size, so a progress display reaches its end.
  EXPECT_EQ(lastReceived, 300'000);
  EXPECT_EQ(lastTotal, 300'000);
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), body);
  EXPECT_EQ(entries(), QStringList{"guide.xml"});
  EXPECT_TRUE(server.requestsTo("/big").back().header("Accept-Encoding").isEmpty());  // the file's own bytes
}

TEST_F(HttpDownloadTest, FailureOrCancelLeavesNoFileAndKeepsTheOldTarget) {
  // Half of the body arrives before the stall, so the cancel below surely falls in the middle of a
  // download.
  server.route("/stall", {.body = QByteArray(100'000, 's'), .stallAfter = 50'000});
  server.route("/missing", {.status = 404, .body = "nope"});
  server.route("/endless", {.endless = true});

  HttpCancel cancel;
  std::atomic<bool> started = false;
  auto cancelled = client->download({.url = server.url("/stall"),
                                     .cancel = cancel,
                                     .onProgress = [&](std::int64_t, std::int64_t) { started = true; }},
                                    dir.file("new.bin"));
  ASSERT_TRUE(test::waitFor("the first bytes of the download", [&] { return started.load(); }));
  cancel.cancel();
  EXPECT_EQ(failureKind(cancelled), HttpErrorKind::cancelled);
  EXPECT_TRUE(entries().isEmpty());

  const QString target = dir.file("old.bin");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("previous");
  old.close();
  const auto only2xx = [](int s) { return s >= 200 && s < 300; };
  // The 404 fails only because of acceptStatus. Both failures aim at a file that exists, and its
  // content must be the same afterwards.
  EXPECT_EQ(failureKind(client->download({.url = server.url("/missing"), .acceptStatus = only2xx}, target)),
            HttpErrorKind::badStatus);
  EXPECT_EQ(failureKind(client->download({.url = server.url("/endless"), .maxBodyBytes = 1 << 20}, target)),
            HttpErrorKind::bodyTooLarge);
  // Nothing but the old file may remain, so the partial data of the capped download has to be gone
  // as well.
  EXPECT_EQ(entries(), QStringList{"old.bin"});
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "previous");

  // No acceptStatus here, so the 404 is no failure in itself; the missing folder is what fails,
  // and it is not created.
  EXPECT_EQ(failureKind(client->download({.url = server.url("/missing")}, dir.file("no/such/folder.bin"))),
            HttpErrorKind::file);
}

}  // namespace
}  // namespace solvane
