/*
 * Brings playlists into the database and manages the sources they come from. A refresh reads a
 * source's local copy or downloads it, parses it, drops entries without an allowed link, fills in
 * logos and replaces the stored channels. What goes wrong on that path reaches the caller as a
 * SourceLoadException, after an attempt to record its code on the source. Adding a source only
 * stores it; its channels arrive with a later refresh. Free functions pick the sources that are
 * due and refresh several side by side.
 */
#include "data/sources/source_repository.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "core/moved_result.h"
#include "core/stream_links.h"
#include "data/db/app_database.h"
#include "data/logos/logo_catalog.h"
#include "data/m3u/m3u_parser.h"
#include "data/sources/source_catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace solvane {

// These names are stored as part of a source's lastError and matched again by fromCode, so a
// renamed one makes codes already stored read back as unknown.
QString sourceErrorKindName(SourceErrorKind kind) {
  switch (kind) {
    case SourceErrorKind::network: return QStringLiteral("network");
    case SourceErrorKind::http: return QStringLiteral("http");
    case SourceErrorKind::notM3u: return QStringLiteral("notM3u");
    case SourceErrorKind::file: return QStringLiteral("file");
    case SourceErrorKind::tooSlow: return QStringLiteral("tooSlow");
    case SourceErrorKind::tooManyRedirects: return QStringLiteral("tooManyRedirects");
    case SourceErrorKind::unsafeRedirect: return QStringLiteral("unsafeRedirect");
    case SourceErrorKind::unknown: break;
  }
  return QStringLiteral("unknown");
}

SourceLoadException::SourceLoadException(SourceErrorKind kind, std::optional<int> status)
    : kind_(kind), status_(status) {
  // toString() reads kind_ and status_, so the message can be set only after both are initialised.
  setMessage(toString());
}

// Gives the bare name, such as "network", or name and status, such as "http:404".
QString SourceLoadException::code() const {
  QString c = sourceErrorKindName(kind_);
  if (status_) c += QLatin1Char(':') + QString::number(*status_);
  return c;
}

QString SourceLoadException::toString() const {
  return QStringLiteral("SourceLoadException(") + code() + QLatin1Char(')');
}

// Reverses code(): "http:404" splits into the kind http and the status 404. A name that matches no
// kind becomes unknown, and a second part that is not a number, as in "http:abc", leaves the
// status empty. split() returns at least one part here, so front() is valid.
std::optional<SourceLoadException> SourceLoadException::fromCode(const std::optional<QString> &code) {
  if (!code) return std::nullopt;
  const QStringList parts = code->split(QLatin1Char(':'));
  SourceErrorKind kind = SourceErrorKind::unknown;
  for (SourceErrorKind k :
       {SourceErrorKind::network, SourceErrorKind::http, SourceErrorKind::notM3u, SourceErrorKind::file,
        SourceErrorKind::tooSlow, SourceErrorKind::tooManyRedirects, SourceErrorKind::unsafeRedirect,
        SourceErrorKind::unknown}) {
    if (parts.front() == sourceErrorKindName(k)) kind = k;
  }
  std::optional<int> status;
  if (parts.size() >= 2) {
    bool ok = false;
    const int n = parts.at(1).toInt(&ok);
    if (ok) status = n;
  }
  return SourceLoadException(kind, status);
}

// A null logos or client is replaced by a new default one, so the methods use both without
// checking.
SourceRepository::SourceRepository(AppDatabase &db, std::shared_ptr<LogoCatalog> logos,
                                   std::shared_ptr<HttpClient> client, SourceRepositoryOptions options)
    : db_(db),
      logos_(logos ? std::move(logos) : std::make_shared<LogoCatalog>()),
      client_(client ? std::move(client) : createHttpClient()),
      options_(options) {}

SourceRepository::~SourceRepository() = default;

QString SourceRepository::playlistDir() {
  const QString dir = QDir(paths::appSupportDir()).filePath(QStringLiteral("playlists"));
  // mkpath also succeeds when the folder already exists, so calling this repeatedly does no harm.
  if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create the playlist folder");
  return dir;
}

// Returns the number of channels stored. The source with the replacements id is not loaded at all;
// its recorded count is returned as it stands.
QCoro::Task<int> SourceRepository::refresh(std::int64_t sourceId) {
  auto read = db_.sourceById(sourceId);
  Source source = co_await read;
  if (source.catalogId == kReplacementsCatalogId) co_return static_cast<int>(source.channelCount);

  // co_await is not allowed inside a catch handler, so the failure is carried out of the try block
  // and the stamp is written afterwards.
  std::optional<SourceLoadException> failure;
  try {
    auto loading = load(source);
    const int count = co_await loading;
    co_return count;
  } catch (const SourceLoadException &e) {
    failure = e;
  } catch (...) {
    // Anything else that load throws, a database error included, is reported as unknown, so
    // callers have one exception type to handle for a failed load.
    failure = SourceLoadException(SourceErrorKind::unknown);
  }
  SourcesCompanion stamp;
  stamp.lastError = OptText(failure->code());
  try {
    auto write = db_.updateSource(sourceId, stamp);
    co_await write;
  } catch (...) {
    logSwallowed("source error stamp");  // the load failure is what the caller needs to hear about
  }
  throw *failure;
}

// The source is taken by reference and used again after several waits, so the caller must keep it
// alive until the task ends; refresh does so by holding it in its own frame.
QCoro::Task<int> SourceRepository::load(const Source &source) {
  const std::int64_t id = source.id;
  auto reading = readBytes(source);
  QByteArray bytes = co_await reading;
  M3uPlaylist playlist;
  try {
    auto parsing = parseM3uBytesInIsolate(std::move(bytes));
    playlist = co_await movedResult(std::move(parsing));
  } catch (const M3uFormatException &) {
    // Only a format error means the content is no playlist. Other exceptions from parsing pass
    // through and end as unknown in refresh.
    throw SourceLoadException(SourceErrorKind::notM3u);
  }
  if (playlist.refusedLines > 0)
    AppLog::write(
        QStringLiteral("playlist \"%1\": %2 lines left out, longer than %3 bytes or an address longer "
                       "than %4")
            .arg(source.name, QString::number(playlist.refusedLines), QString::number(kM3uMaxLineBytes),
                 QString::number(kM3uMaxTextBytes)));
  if (const qsizetype dropped = dropEntriesWithoutStreamLink(playlist); dropped > 0)
    AppLog::write(QStringLiteral("playlist \"%1\": %2 entries dropped, their link is not %3")
                      .arg(source.name, QString::number(dropped), QLatin1String(kAllowedStreamSchemesText)));
  // Counted after the entries without a usable link are gone and before the rest are moved away in
  // the next line; afterwards the vector can no longer be relied on for its size.
  const auto count = static_cast<int>(playlist.entries.size());
  auto filling = logos_->fillMissingLogos(std::move(playlist.entries));
  std::vector<M3uEntry> entries = co_await filling;
  SourcesCompanion stamp;
  stamp.lastRefreshed = OptTime(QDateTime::currentDateTime());
  stamp.channelCount = std::int64_t{count};
  stamp.epgUrls = playlist.epgUrls.isEmpty() ? OptText() : OptText(playlist.epgUrls.join(QLatin1Char(',')));
  stamp.lastError = OptText();
  // Channels and stamp are handed over in one call, and only once reading, parsing and logo
  // filling have succeeded. A failure in an earlier step therefore leaves the stored channels and
  // the last refresh time as they were.
  auto storing = db_.replaceChannels(id, std::move(entries), std::move(stamp));
  co_await storing;
  co_return count;
}

// The source is taken by value, so the coroutine has its own copy across waits. A local path takes
// precedence over an address; a source with neither fails as a file error.
QCoro::Task<QByteArray> SourceRepository::readBytes(Source source) {
  if (source.localPath) {
    std::optional<QByteArray> bytes;
    try {
      // Reads on a pool thread so that a slow disk does not hold up the calling thread. The lambda
      // owns a copy of the path.
      auto reading = QtConcurrent::run([path = *source.localPath] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open the local copy");
        QByteArray all = file.readAll();
        // readAll() returns what it got even when reading breaks off, so only error() tells a
        // truncated copy from a whole one.
        if (file.error() != QFileDevice::NoError) throw std::runtime_error("cannot read the local copy");
        return all;
      });
      bytes = co_await reading;
    } catch (...) {
      logSwallowed("reading a playlist's local copy");  // the caller hears of it as a file error
    }
    if (!bytes) throw SourceLoadException(SourceErrorKind::file);
    co_return std::move(*bytes);
  }
  if (!source.url) throw SourceLoadException(SourceErrorKind::file);

  HttpRequest request;
  request.url = QUrl(*source.url);
  request.receiveTimeout = options_.receiveTimeout;
  request.connectTimeout = options_.connectTimeout;
  request.maxBodyBytes = options_.maxPlaylistBytes;
  request.totalTimeout = options_.totalTimeout;
  HttpResponse response;
  try {
    auto sending = client_->send(std::move(request));
    response = co_await sending;
  } catch (const HttpException &e) {
    // An endless body (a stream address given as a playlist) is not a playlist.
    if (e.kind() == HttpErrorKind::bodyTooLarge) throw SourceLoadException(SourceErrorKind::notM3u);
    // Kinds with a name of their own are sorted out first. What remains counts as http when a
    // status is known, for instance "http:503", and as network otherwise.
    switch (e.kind()) {
      case HttpErrorKind::totalTimeout:
      case HttpErrorKind::tooSlow: throw SourceLoadException(SourceErrorKind::tooSlow);
      case HttpErrorKind::tooManyRedirects: throw SourceLoadException(SourceErrorKind::tooManyRedirects);
      case HttpErrorKind::refusedRedirect: throw SourceLoadException(SourceErrorKind::unsafeRedirect);
      default: break;
    }
    if (e.status() > 0) throw SourceLoadException(SourceErrorKind::http, e.status());
    throw SourceLoadException(SourceErrorKind::network);
  }
  // An answer can arrive without an exception and still be a refusal, such as a 404, whose body
  // must not reach the parser.
  if (!response.isSuccess()) throw SourceLoadException(SourceErrorKind::http, response.status);
  co_return response.body;
}

// Stores the address without surrounding blanks and returns the new row's id. Nothing is
// downloaded or checked here.
QCoro::Task<std::int64_t> SourceRepository::addUrlSource(QString name, QString address,
                                                         std::optional<QString> catalogId) {
  auto adding = db_.addSource(
      SourcesCompanion::insert(std::move(name), OptText(address.trimmed()), {}, {}, {}, OptText(catalogId)));
  const std::int64_t id = co_await adding;
  co_return id;
}

// The row is created first because the file is named after its id: id 7 is saved as
// "source_7.m3u". The path is linked to the row only once the file is in place.
QCoro::Task<std::int64_t> SourceRepository::addFileSource(QByteArray bytes, QString name,
                                                          std::optional<QString> catalogId) {
  auto adding = db_.addSource(SourcesCompanion::insert(std::move(name), {}, {}, {}, {}, OptText(catalogId)));
  const std::int64_t id = co_await adding;
  const QString path = QDir(playlistDir()).filePath(QStringLiteral("source_%1.m3u").arg(id));
  bool written = false;
  try {
    // QSaveFile writes a temporary file, syncs it and renames it into place.
    auto writing = QtConcurrent::run([path, bytes = std::move(bytes)] {
      QSaveFile file(path);
      // A short write counts as a failure. Without commit() the temporary file is discarded and
      // nothing appears under the final name.
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    });
    written = co_await writing;
  } catch (...) {
    logSwallowed("saving a playlist file");  // the caller hears of it as a file error
  }
  // Without its file the row would have neither path nor address and could not be loaded, so it is
  // removed again.
  if (!written) {
    auto undo = db_.deleteSource(id);
    co_await undo;
    throw SourceLoadException(SourceErrorKind::file);
  }
  SourcesCompanion change;
  change.localPath = OptText(path);
  auto linking = db_.updateSource(id, change);
  co_await linking;
  co_return id;
}

// The row goes first: if deleting it throws, the file is still there for the source that remains.
QCoro::Task<void> SourceRepository::deleteSource(Source source) {
  auto deleting = db_.deleteSource(source.id);
  co_await deleting;
  if (!source.localPath) co_return;
  // Only our own copies: a path from elsewhere (a restored backup, an edited
  // database) must never make us delete a user's file.
  const QFileInfo file(*source.localPath);
  // Canonical paths resolve links and "..", so a path that merely looks as if it lay in the folder
  // does not match. They are empty for things that do not exist, hence the isEmpty() test:
  // otherwise a missing folder and a missing file would compare equal.
  const QString ownDir =
      QDir(QDir(paths::appSupportDir()).filePath(QStringLiteral("playlists"))).canonicalPath();
  if (!ownDir.isEmpty() && file.canonicalPath() == ownDir &&
      file.fileName().startsWith(QLatin1String("source_")))
    QFile::remove(file.absoluteFilePath());
}

// Compares whole hours, rounded down: after 23 hours 59 minutes the result is 23, so a source with
// refreshHours 24 is not due yet. A last refresh lying in the future gives zero or less, which is
// not due while refreshHours is positive.
bool SourceRepository::isDue(const Source &source, const QDateTime &now) {
  if (!source.enabled) return false;
  if (!source.lastRefreshed) return true;
  const std::int64_t hours = source.lastRefreshed->secsTo(now) / 3600;
  return hours >= source.refreshHours;
}

std::vector<std::int64_t> dueSourceIds(const std::vector<Source> &sources, const QDateTime &now) {
  std::vector<std::int64_t> ids;
  for (const Source &source : sources) {
    if (SourceRepository::isDue(source, now)) ids.push_back(source.id);
  }
  return ids;
}

namespace {

// The index is a plain number without a lock, so the workers sharing a queue must all run on the
// same thread.
struct RefreshQueue {
  std::vector<std::int64_t> ids;
  std::size_t next = 0;  // shared by the workers
};

// Queue and callback are taken by value, so they live in the coroutine's frame for as long as it
// runs. A failed refresh is logged and the worker goes on to the next id.
QCoro::Task<void> refreshWorker(std::shared_ptr<RefreshQueue> queue, SourceRefresher refresh) {
  while (queue->next < queue->ids.size()) {
    // Taken and advanced before any wait, so no two workers take one id.
    const std::int64_t id = queue->ids[queue->next++];
    try {
      auto refreshing = refresh(id);
      co_await refreshing;
    } catch (...) {
      logSwallowed("source refresh");
    }
  }
}

}  // namespace

// Runs at most `parallel` refreshes at once; zero or less counts as one. With five ids and two
// workers, whichever worker finishes first takes the third id. Surplus workers find the queue
// empty and end at once.
QCoro::Task<void> refreshSources(std::vector<std::int64_t> ids, SourceRefresher refresh, int parallel) {
  auto queue = std::make_shared<RefreshQueue>();
  queue->ids = std::move(ids);
  const int workerCount = std::max(parallel, 1);
  std::vector<QCoro::Task<void>> workers;
  workers.reserve(static_cast<std::size_t>(workerCount));
  for (int i = 0; i < workerCount; ++i) workers.push_back(refreshWorker(queue, refresh));
  // QCoro tasks start when they are created, so all workers are already under way here and the
  // loop merely waits for each to finish.
  for (auto &worker : workers) co_await worker;
}

// Seeds the catalogue entries whose id is not in `handled` and returns that set with their ids
// added. Passing the result in next time keeps a list the user has deleted from being seeded
// again.
QCoro::Task<QSet<QString>> SourceRepository::syncCatalog(QSet<QString> handled) {
  QSet<QString> done = std::move(handled);
  for (const CatalogSource &entry : kSourceCatalog()) {
    if (done.contains(entry.id)) continue;
    auto seeding = db_.seedCatalogSource(entry.id, entry.url, entry.on);
    co_await seeding;
    done.insert(entry.id);
  }
  co_return done;
}

// Returns the catalogue ids switched on by this call; sources that were already enabled are left
// out. It does not load their channels.
QCoro::Task<QStringList> SourceRepository::enableCatalogLists(QSet<QString> ids) {
  QStringList enabled;
  auto reading = db_.allSources();
  std::vector<Source> sources = co_await reading;
  for (const Source &source : sources) {
    if (source.enabled || !source.catalogId || !ids.contains(*source.catalogId)) continue;
    SourcesCompanion change;
    change.enabled = true;
    auto enabling = db_.updateSource(source.id, change);
    co_await enabling;
    enabled.append(*source.catalogId);
  }
  co_return enabled;
}

}  // namespace solvane
