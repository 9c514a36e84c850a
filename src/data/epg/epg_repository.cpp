/*
 * Brings the guide in the database up to date from its addresses. A refresh gathers the addresses,
 * sweeps up what earlier runs left, then lets several workers draw from one shared Pass; each
 * address is downloaded to a working file, imported and its file deleted. A failing address is
 * logged and recorded while the others carry on. Cleanup and the return of free space follow once
 * the workers are done. passes_ counts the running passes and keeps removeLeftovers from dropping
 * generations an import may still be writing.
 */
#include "data/epg/epg_repository.h"

#include "core/app_log.h"
#include "core/app_paths.h"
#include "core/http/http_client.h"
#include "data/db/app_database.h"
#include "data/db/database_exception.h"
#include "data/epg/epg_stage.h"
#include "data/epg/epg_urls.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace solvane {

namespace {
constexpr std::int64_t kWindowAheadSeconds = 259200;  // 3 days
// How far back the guide reaches when the database reports no catch-up days.
constexpr std::int64_t kNoCatchupBackSeconds = 6 * 3600;
// Longer than any step of a refresh goes without touching its folder.
constexpr auto kStaleAfter = std::chrono::hours(1);

// Working folders of refreshes that were killed: the names QTemporaryDir
// gives from our prefix, real folders only, whose lock no running process
// holds or, without a lock, untouched for kStaleAfter.
void removeStaleWorkFolders(const QString &root) {
  namespace fs = std::filesystem;
  // The six characters match the "XXXXXX" in the template used by refresh; the two must change
  // together. Other folders in the root are left alone.
  static const QRegularExpression ours(
      QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QLatin1String(EpgRepository::kWorkFolderPrefix)));
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  // With the error code, a root that cannot be opened gives an empty loop. Stepping to the next
  // entry can still throw, which removeLeftovers catches.
  for (const fs::directory_entry &entry : fs::directory_iterator(fs::path(root.toStdU16String()), ec)) {
    if (!ours.match(QString::fromStdU16String(entry.path().filename().u16string())).hasMatch()) continue;
    // is_directory follows links, so the second test is what keeps a link with a matching name
    // from being treated as a working folder.
    if (!entry.is_directory(ec) || entry.is_symlink(ec)) continue;
    const fs::path lockPath = entry.path() / EpgRepository::kWorkFolderLock;
    // symlink_status does not follow links, so a lock that is itself a link counts as no lock and
    // the folder is judged by age.
    if (fs::is_regular_file(fs::symlink_status(lockPath, ec))) {
      QLockFile lock(QString::fromStdU16String(lockPath.u16string()));
      lock.setStaleLockTime(0);  // only the owner's end makes it stale
      // Does not wait: a lock that cannot be had at once means the folder is left as it is.
      if (!lock.tryLock(0)) continue;
      // Lets go of the lock file first, as an open file cannot be deleted on Windows.
      lock.unlock();
      fs::remove_all(entry.path(), ec);
      // A folder with a lock file is decided by the lock alone; its age plays no part.
      continue;
    }
    // A folder's own time does not move when a file in it grows, so the entries directly inside
    // count too. A folder made three hours ago with a file written ten minutes ago stays.
    auto newest = fs::last_write_time(entry.path(), ec);
    if (ec) continue;
    for (const fs::directory_entry &inside : fs::directory_iterator(entry.path(), ec)) {
      // A link adds no time of its own, and its target is not looked at.
      const auto t = inside.symlink_status(ec).type() == fs::file_type::symlink
                         ? newest
                         : fs::last_write_time(inside.path(), ec);
      if (!ec) newest = std::max(newest, t);
    }
    if (!ec && now - newest > kStaleAfter) fs::remove_all(entry.path(), ec);
  }
}

// Counts itself in `n` while it lives.
class Counted {
 public:
  // Holds a reference, so the counter must outlive this object. The destructor also counts down
  // when an exception leaves the scope.
  explicit Counted(int &n) : n_(n) { ++n_; }
  ~Counted() { --n_; }
  Counted(const Counted &) = delete;
  Counted &operator=(const Counted &) = delete;

 private:
  int &n_;
};

// Why an address failed, for the log: no address (it may hold credentials).
QString failureReason(const std::exception_ptr &failure, const EpgRepositoryOptions &options) {
  // Rethrowing is the way to reach the type of an exception held in an exception_ptr.
  try {
    std::rethrow_exception(failure);
  } catch (const HttpException &e) {
    switch (e.kind()) {
      case HttpErrorKind::totalTimeout:
        // Converted to fractional seconds, so a limit of 1500 ms reads as 1.5 and not 1.
        return QStringLiteral("download not complete within its time limit of %1 s")
            .arg(std::chrono::duration_cast<std::chrono::duration<double>>(options.totalTimeout).count());
      case HttpErrorKind::tooSlow: return QStringLiteral("download too slow, below the speed floor");
      case HttpErrorKind::bodyTooLarge:
        return QStringLiteral("download larger than the guide size limit of %1 MiB")
            .arg(static_cast<double>(options.maxGuideBytes) / (1024 * 1024));
      case HttpErrorKind::badStatus: return QStringLiteral("status %1").arg(e.status());
      default: return QStringLiteral("download failed (%1)").arg(QLatin1String(httpErrorKindName(e.kind())));
    }
  } catch (...) {
    return describe(failure);
  }
}

}  // namespace

// The state of one refresh, owned jointly by refresh and its workers. It has no lock, so the
// workers must all run on one thread.
struct EpgRepository::Pass {
  QStringList urls;
  QString folder;
  QDateTime windowStart;
  QDateTime windowEnd;
  // Index of the first address no worker has taken yet.
  qsizetype next = 0;
  std::vector<char> stored;  // per address
  bool diskFull = false;
};

EpgRepository::EpgRepository(std::shared_ptr<AppDatabase> db, std::shared_ptr<HttpClient> client,
                             QString tempRoot, EpgRepositoryOptions options)
    : db_(std::move(db)),
      client_(std::move(client)),
      tempRoot_(std::move(tempRoot)),
      options_(std::move(options)) {}

EpgRepository::~EpgRepository() = default;

QCoro::Task<QStringList> EpgRepository::guideUrls(QStringList manualUrls) {
  const std::vector<Source> sources = co_await db_->allSources();
  std::map<std::int64_t, QStringList> urlsBySource;
  std::map<std::int64_t, QSet<QString>> countriesBySource;
  for (const Source &s : sources) {
    // A disabled source gets no map entry, which also makes the country callback below ignore its
    // channels.
    if (!s.enabled) continue;
    QStringList urls;
    if (s.epgUrls) {
      // Several addresses may be given, separated by commas; blank parts are dropped, so "a, ,b"
      // gives two.
      for (const QString &part : s.epgUrls->split(u',')) {
        const QString url = part.trimmed();
        if (!url.isEmpty()) urls.append(url);
      }
    }
    urlsBySource[s.id] = urls;
    // Creates an empty set, so a source without any recognised country is still present for the
    // callback and for selectEpgUrls.
    countriesBySource[s.id];
  }
  // Filled on the database thread; read here once the job is done.
  auto countries = std::make_shared<std::map<std::int64_t, QSet<QString>>>(std::move(countriesBySource));
  // The callback shares ownership of the map, which therefore stays alive as long as the job may
  // still call it.
  QFuture<void> reading = db_->forEachVisibleCountryFields([countries](const Channel &c) {
    const auto it = countries->find(c.sourceId);
    if (it == countries->end()) return;  // enabled since the sources were read
    if (auto code = channelCountry(c)) it->second.insert(*code);
  });
  co_await reading;
  // Moving the map out is allowed only after the wait above, when the callback no longer writes to
  // it.
  countriesBySource = std::move(*countries);
  co_return selectEpgUrls(countriesBySource, urlsBySource, manualUrls);
}

QCoro::Task<QStringList> EpgRepository::unstoredGuideUrls(QStringList manualUrls) {
  QStringList urls = co_await guideUrls(std::move(manualUrls));
  const QSet<QString> stored = co_await db_->storedEpgSourceUrls();
  // Compares the exact text of the addresses and keeps the order of the rest.
  urls.removeIf([&stored](const QString &url) { return stored.contains(url); });
  co_return urls;
}

// The parameters are taken by value because a coroutine can be suspended after the caller's own
// arguments are gone.
QCoro::Task<void> EpgRepository::download(QString url, QString file) {
  HttpRequest request;
  request.url = QUrl(url);
  request.receiveTimeout = options_.receiveTimeout;
  request.totalTimeout = options_.totalTimeout;
  request.maxBodyBytes = options_.maxGuideBytes;
  request.acceptStatus = [](int status) { return status >= 200 && status <= 299; };
  co_await client_->download(std::move(request), file);
}

QCoro::Task<void> EpgRepository::saveGuide(QString url, XmltvData data) {
  std::vector<EpgChannelsCompanion> channels;
  channels.reserve(data.channels.size());
  for (const XmltvChannel &c : data.channels) {
    // A channel without display names is stored under its id. Names are joined by line breaks, the
    // separator EpgIndex::build splits at.
    channels.push_back(EpgChannelsCompanion::insert(
        c.id, c.displayNames.isEmpty() ? c.id : c.displayNames.join(u'\n'), url, OptText(c.icon)));
  }
  std::vector<EpgProgramsCompanion> programmes;
  programmes.reserve(data.programmes.size());
  for (const XmltvProgramme &p : data.programmes) {
    programmes.push_back(EpgProgramsCompanion::insert(p.channelId, p.start, p.stop, p.title, url,
                                                      OptText(p.subTitle), OptText(p.description),
                                                      OptText(p.category)));
  }
  co_await db_->replaceEpgSource(url, std::move(channels), std::move(programmes));
}

QCoro::Task<EpgRefreshResult> EpgRepository::refresh(QStringList manualUrls) {
  const QStringList urls = co_await guideUrls(std::move(manualUrls));
  // Read once, so both ends of the window are measured from the same moment.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // At most a week is kept however long the catch-up: 30 days becomes 7.
  const std::int64_t days = std::clamp<std::int64_t>(co_await db_->maxCatchupDays(), 0, 7);
  // With 3 days the window starts 259200 seconds ago; with 0 it starts 21600 seconds ago.
  const QDateTime windowStart =
      days == 0 ? now.addSecs(-kNoCatchupBackSeconds) : now.addSecs(-days * 24 * 3600);
  const QDateTime windowEnd = now.addSecs(kWindowAheadSeconds);

  co_await removeLeftovers();
  const QString root = workRoot();
  // QTemporaryDir does not create missing parent folders, so the root must exist first.
  QDir().mkpath(root);
  // Made with owner-only permissions under a random name.
  QTemporaryDir work(QDir(root).filePath(QLatin1String(kWorkFolderPrefix) + QStringLiteral("XXXXXX")));
  // QTemporaryDir reports failure through isValid and does not throw.
  if (!work.isValid())
    throw XmltvError(QStringLiteral("no working folder for the guide: %1").arg(work.errorString()));
  // Released (and removed) before the folder is.
  QLockFile lock(work.filePath(QLatin1String(kWorkFolderLock)));
  // A refresh goes on without the lock. If no lock file exists, removeStaleWorkFolders then judges
  // this folder by its age.
  if (!lock.tryLock(0))
    AppLog::write(QStringLiteral("guide working folder not locked: %1").arg(lock.error()));

  auto pass = std::make_shared<Pass>();
  pass->urls = urls;
  pass->folder = work.path();
  pass->windowStart = windowStart;
  pass->windowEnd = windowEnd;
  // Sized before the workers start, as they write to it by index.
  pass->stored.assign(static_cast<std::size_t>(urls.size()), 0);
  std::vector<QCoro::Task<void>> workers;
  {
    // The block ends the count before removeLeftovers runs below; counted any longer, this pass
    // would make it skip the hidden generations.
    const Counted running(passes_);
    // At least one worker runs even if the option is 0. A QCoro task starts at once and runs to
    // its first suspension, so the workers overlap and the next loop only waits for them.
    for (int i = 0; i < std::max(options_.parallel, 1); ++i) workers.push_back(worker(this, pass));
    for (auto &w : workers) co_await w;
  }
  // An import that failed for lack of space could not remove its rows; its
  // working file is gone now.
  co_await removeLeftovers();

  EpgRefreshResult result;
  // Both lists follow the order of the addresses, not the order in which they finished.
  for (qsizetype i = 0; i < urls.size(); ++i)
    (pass->stored[static_cast<std::size_t>(i)] ? result.ok : result.failed).append(urls.at(i));
  result.diskFull = pass->diskFull;
  co_await db_->cleanupEpg(windowStart, urls);
  co_await returnFreeSpace();
  co_return result;
}

QString EpgRepository::workRoot() const { return tempRoot_.isEmpty() ? paths::tempDir() : tempRoot_; }

QCoro::Task<void> EpgRepository::removeLeftovers() {
  // Each step swallows its own failure, so a folder that cannot be removed does not stop the steps
  // after it or the refresh.
  try {
    removeStaleWorkFolders(workRoot());
  } catch (...) {
    logSwallowed("removing old guide working folders");
  }
  // Generations hidden when the list is read are not written by any import
  // (one that begins later has a new generation).
  if (passes_ > 0) co_return;
  // First, as it gives room to the drops on a full disk.
  removeGuideReserves(db_->filePath());
  try {
    const QList<std::int64_t> leftovers = co_await db_->hiddenEpgGenerations();
    for (const std::int64_t generation : leftovers) co_await db_->dropEpgGeneration(generation, true);
  } catch (...) {
    logSwallowed("removing hidden guide rows");
  }
  co_await returnFreeSpace();
}

QCoro::Task<void> EpgRepository::returnFreeSpace() {
  try {
    // Repeats for as long as the database reports more to give back, with a wait between the
    // steps.
    for (bool more = true; more;) more = co_await db_->returnFreeSpace();
    // Tries three times at most and stops at the first success; if none succeeds, the refresh goes
    // on without an error.
    for (int attempt = 0; attempt < 3; ++attempt) {
      co_await db_->copyLogBack();
      if (co_await db_->truncateLog()) break;
    }
  } catch (...) {
    logSwallowed("giving the guide's free space back");
  }
}

QCoro::Task<void> EpgRepository::worker(EpgRepository *self, std::shared_ptr<Pass> pass) {
  while (pass->next < pass->urls.size()) {
    // Taken with no suspension since the check, so no two workers get the same address. With 2
    // workers and 3 addresses they start on 0 and 1, and the first to finish takes 2.
    const qsizetype i = pass->next++;
    const QDir folder(pass->folder);
    // The index in the file name keeps workers from writing to each other's files.
    const Outcome outcome =
        co_await self->fetchAndStore(pass->urls.at(i), folder.filePath(QStringLiteral("epg_%1.xml").arg(i)),
                                     pass->windowStart, pass->windowEnd);
    pass->stored[static_cast<std::size_t>(i)] = outcome == Outcome::stored ? 1 : 0;
    // Only recorded: the remaining addresses are still tried.
    if (outcome == Outcome::diskFull) pass->diskFull = true;
  }
}

QCoro::Task<EpgRepository::Outcome> EpgRepository::fetchAndStore(QString url, QString file,
                                                                 QDateTime windowStart, QDateTime windowEnd) {
  // Kept beyond the handler so that success and failure share the file removal below.
  std::exception_ptr failure;
  try {
    co_await download(url, file);
    co_await storeXmltvFileInIsolate(db_, url, file, windowStart, windowEnd, options_.store);
  } catch (...) {
    failure = std::current_exception();
  }
  // Done before the worker takes its next address, so large files do not pile up in the folder.
  QFile::remove(file);
  if (!failure) co_return Outcome::stored;
  {
    // User info, query and fragment are cut off, as they may hold credentials that must not reach
    // the log.
    const QString where = QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    AppLog::write(QStringLiteral("guide %1 not updated, the stored one is kept: %2")
                      .arg(where, failureReason(failure, options_)));
  }
  co_return isDiskFull(failure) ? Outcome::diskFull : Outcome::failed;
}

}  // namespace solvane
