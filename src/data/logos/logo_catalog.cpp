/*
 * Supplies logo addresses for playlist entries that have none, from an index loaded on demand and
 * then held in memory. fillMissingLogos asks get for the index; get answers from memory, joins a
 * running load or starts runLoad, which drives loadIndex through the cache file, the download and
 * the stale cache. The coroutines share one CatalogState that is changed without a lock, hence the
 * one-thread rule; only file access and index building go to workers. Failures are logged and end
 * as a null index, which leaves the entries as they were.
 */
#include "data/logos/logo_catalog.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "core/name_keys.h"
#include "data/sources/source_catalog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace solvane {

// Shared by the catalogue and the running load, so a load can finish and store its result after
// the catalogue is gone. pending is set from the start of a load until its result is in; index,
// once set, stays.
struct logodetail::CatalogState {
  std::shared_ptr<HttpClient> client;
  QUrl logosUrl;
  QUrl channelsUrl;
  std::shared_ptr<const LogoIndex> index;
  std::optional<QFuture<std::shared_ptr<const LogoIndex>>> pending;
};

namespace {

using IndexPtr = std::shared_ptr<const LogoIndex>;

// Appends to whatever path the host already has: a host path of "/db" gives "/db/api/logos.json".
QUrl withPath(QUrl host, const char16_t *path) {
  host.setPath(host.path() + QString::fromUtf16(path));
  return host;
}

// Goes by the modification time: a file 13 days old is fresh, one of exactly 14 days is not.
bool isFresh(const QFileInfo &info) {
  const auto age = std::chrono::seconds(info.lastModified().secsTo(QDateTime::currentDateTime()));
  return age < LogoCatalog::kCacheMaxAge;
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
// earlier cache as it was. The exception travels through the future to the co_await in loadIndex.
QFuture<void> writeCache(const QString &file, IndexPtr index) {
  return QtConcurrent::run([file, index = std::move(index)] {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(index->toJsonBytes()) < 0 || !out.commit())
      throw std::runtime_error("cannot write the logo index cache");
  });
}

// Takes the path by value, since a reference could dangle once the coroutine is suspended. A
// failed read or decode becomes null, so loadIndex can go on to its next source.
QCoro::Task<IndexPtr> tryCache(QString file) {
  try {
    auto read = LogoCatalog::readCache(file);
    LogoIndex index = co_await read;
    co_return std::make_shared<const LogoIndex>(std::move(index));
  } catch (...) {
    logSwallowed("logo index cache read");
    co_return IndexPtr();
  }
}

QCoro::Task<IndexPtr> download(std::shared_ptr<logodetail::CatalogState> state) {
  // Both requests are started before either is awaited, so they run side by side.
  auto logosReply = state->client->get(state->logosUrl);
  auto channelsReply = state->client->get(state->channelsUrl);
  HttpResponse logos = co_await logosReply;
  HttpResponse channels = co_await channelsReply;
  if (logos.status != 200 || logos.body.isEmpty() || channels.status != 200 || channels.body.isEmpty())
    throw HttpException(HttpErrorKind::badStatus, QStringLiteral("catalog"),
                        logos.status != 200 ? logos.status : channels.status);
  // The bodies are moved into the task, so the worker owns the text it parses.
  auto build = QtConcurrent::run(
      [l = std::move(logos.body), c = std::move(channels.body)] { return LogoIndex::build(l, c); });
  LogoIndex index = co_await build;
  co_return std::make_shared<const LogoIndex>(std::move(index));
}

// Cache when fresh, else download and build, else the cache however old.
QCoro::Task<IndexPtr> loadIndex(std::shared_ptr<logodetail::CatalogState> state) {
  const QString file = LogoCatalog::cacheFilePath();
  const QFileInfo info(file);
  if (info.exists() && isFresh(info)) {
    auto read = tryCache(file);
    IndexPtr cached = co_await read;
    // A fresh file that cannot be decoded falls through to the download instead of ending the
    // load.
    if (cached) co_return cached;
  }
  IndexPtr built;
  try {
    auto fetch = download(state);
    built = co_await fetch;
  } catch (...) {
    logSwallowed("logo index download");
  }
  if (built) {
    // A failed cache write only costs the next run a download; the index
    // just built is good either way.
    try {
      auto write = writeCache(file, built);
      co_await write;
    } catch (...) {
      logSwallowed("logo index cache write");
    }
    co_return built;
  }
  // Without a file there is nothing to fall back on; leaving here keeps tryCache from logging a
  // failed read.
  if (!QFileInfo::exists(file)) co_return IndexPtr();
  auto stale = tryCache(file);
  IndexPtr old = co_await stale;
  co_return old;
}

QCoro::Task<void> runLoad(std::shared_ptr<logodetail::CatalogState> state,
                          std::shared_ptr<QPromise<IndexPtr>> promise) {
  IndexPtr result;
  try {
    auto load = loadIndex(state);
    result = co_await load;
  } catch (...) {
    logSwallowed("logo index load");
  }
  // The index is stored and pending cleared before the promise completes, because completing it
  // can resume a waiter that calls get again and must find the finished state. A null result
  // leaves index unset, so that call starts a new load.
  if (result) state->index = result;
  state->pending.reset();
  promise->addResult(result);
  promise->finish();
}

}  // namespace

LogoCatalog::LogoCatalog(std::shared_ptr<HttpClient> client, QUrl host)
    : state_(std::make_shared<logodetail::CatalogState>()) {
  state_->client = std::move(client);
  state_->logosUrl = withPath(host, kLogoListPath);
  state_->channelsUrl = withPath(host, kChannelListPath);
}

LogoCatalog::LogoCatalog() : LogoCatalog(createHttpClient()) {}

LogoCatalog::~LogoCatalog() = default;

QUrl LogoCatalog::defaultHost() { return QUrl(QString::fromUtf16(kPlaylistIndexHost)); }

QString LogoCatalog::cacheFilePath() {
  return QDir(paths::appSupportDir()).filePath(QStringLiteral("logo_index_v2.json"));
}

QFuture<std::shared_ptr<const LogoIndex>> LogoCatalog::get() {
  if (state_->index) return QtFuture::makeReadyFuture(state_->index);
  if (state_->pending) return *state_->pending;
  auto promise = std::make_shared<QPromise<IndexPtr>>();
  promise->start();
  state_->pending = promise->future();
  // Copied before runLoad starts, which may clear pending before it returns; reading pending
  // afterwards could hit an empty optional.
  auto future = *state_->pending;
  runLoad(state_, std::move(promise));  // eager; may complete before it returns
  return future;
}

// An id without a hit falls through to the name. A tvg name, when present, is used in place of the
// entry's name, not in addition to it. Keys under three characters are skipped because
// LogoIndex::build stores none.
std::optional<QString> LogoCatalog::logoFor(const LogoIndex &index, const M3uEntry &entry) {
  if (const auto tvgId = entry.tvgId()) {
    if (const auto it = index.id.constFind(normalizeTvgId(tvgId->toString())); it != index.id.constEnd())
      return *it;
  }
  const QString key = normalizeChannelName(entry.tvgName().value_or(entry.name()).toString());
  if (key.size() >= 3) {
    if (const auto it = index.name.constFind(key); it != index.name.constEnd()) return *it;
  }
  return std::nullopt;
}

QCoro::Task<std::vector<M3uEntry>> LogoCatalog::fillMissingLogos(std::vector<M3uEntry> entries) {
  const bool anyMissing =
      std::any_of(entries.cbegin(), entries.cend(), [](const M3uEntry &e) { return !e.logo().has_value(); });
  if (!anyMissing) co_return entries;
  // After this await only locals and the static logoFor are used, so the catalogue itself may be
  // gone by then.
  auto pending = get();
  IndexPtr index = co_await pending;
  if (!index) co_return entries;
  for (M3uEntry &e : entries) {
    if (e.logo()) continue;
    if (const auto logo = logoFor(*index, e)) e.setLogo(*logo);
  }
  co_return entries;
}

QFuture<LogoIndex> LogoCatalog::readCache(const QString &file) {
  return QtConcurrent::run([file] {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the logo index cache");
    return LogoIndex::fromJsonBytes(in.readAll());
  });
}

}  // namespace solvane
