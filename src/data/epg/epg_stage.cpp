#include "data/epg/epg_stage.h"

#include "core/app_log.h"
#include "data/db/app_database.h"
#include "data/db/database_exception.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <deque>
#include <exception>
#include <limits>

namespace solvane {

namespace {

// Chunks written while the next one is read.
constexpr std::size_t kChunksInFlight = 2;
// Programmes written between waits for the database's log to be copied back.
constexpr std::int64_t kRowsPerLogCopy = 40000;

QString reservePrefix(const QString &databasePath) {
  return QFileInfo(databasePath).fileName() + QStringLiteral("-guide-reserve-");
}

[[noreturn]] void throwDiskFull(const QString &why) {
  throw DatabaseException(DatabaseException::Kind::Sqlite, QStringLiteral("disk full: ") + why,
                          DatabaseException::kSqliteFull);
}

// Room on the disk held for the clean-up of a failed import.
class Reserve {
 public:
  Reserve(QString path, std::int64_t bytes) : path_(std::move(path)) {
    if (bytes <= 0) return;
    QFile f(path_);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray block(64 * 1024, '\0');
    for (std::int64_t left = bytes; ok && left > 0; left -= block.size())
      ok = f.write(block.constData(), std::min<qint64>(left, block.size())) > 0;
    ok = ok && f.flush();
    f.close();
    if (!ok) {
      release();
      throwDiskFull(QStringLiteral("no room to begin storing the guide"));
    }
  }
  ~Reserve() { release(); }
  Reserve(const Reserve &) = delete;
  Reserve &operator=(const Reserve &) = delete;
  void release() noexcept {
    if (!path_.isEmpty()) QFile::remove(path_);
    path_.clear();
  }

 private:
  QString path_;
};

class ImportWriter final : public XmltvSink {
 public:
  ImportWriter(AppDatabase &db, QString url, std::int64_t generation, const GuideStoreOptions &options)
      : db_(db),
        url_(std::move(url)),
        generation_(generation),
        options_(options),
        disk_(QFileInfo(db.filePath()).absolutePath()) {}

  void channel(XmltvChannel &&c) override {
    QString names = c.displayNames.isEmpty() ? c.id : c.displayNames.join(u'\n');
    channels_.push_back(
        EpgChannelsCompanion::insert(std::move(c.id), std::move(names), url_, OptText(c.icon)));
  }
  void programme(XmltvProgramme &&p) override {
    if (failure_) return;
    chunk_.add(p);
    if (chunk_.size() < static_cast<std::size_t>(options_.chunkRows)) return;
    // Called from inside the XML reader, which must not be unwound: a failed
    // write is thrown after the read.
    try {
      flush();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  std::optional<QString> stopReason() const override {
    if (failure_) return QStringLiteral("guide write failed");
    if (tooMany()) return xmltvTooManyProgrammes(options_.limits.maxProgrammes);
    return std::nullopt;
  }
  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  // Writes what is left and waits for every write.
  void finish() {
    rethrowFailure();
    flush();
    while (!writing_.empty()) settleOldest();
    if (tooMany()) throw XmltvError(xmltvTooManyProgrammes(options_.limits.maxProgrammes));
  }
  // Waits for the writes posted so far, whatever their outcome.
  void abandon() noexcept {
    for (QFuture<std::int64_t> &f : writing_) {
      try {
        f.waitForFinished();
      } catch (...) {
        logSwallowed("abandoned guide write");
      }
    }
    writing_.clear();
  }

  std::vector<EpgChannelsCompanion> takeChannels() { return std::move(channels_); }
  [[nodiscard]] std::int64_t programmes() const { return stored_; }
  [[nodiscard]] std::int64_t channelCount() const { return static_cast<std::int64_t>(channels_.size()); }

 private:
  [[nodiscard]] bool tooMany() const { return stored_ > options_.limits.maxProgrammes; }

  void requireSpace() {
    std::int64_t free = 0;
    if (options_.freeBytes) {
      free = options_.freeBytes();
    } else {
      disk_.refresh();
      if (!disk_.isValid()) return;
      free = disk_.bytesAvailable();
    }
    if (free < options_.minFreeBytes) {
      throwDiskFull(QStringLiteral("%1 MiB free, the guide stops below %2 MiB")
                        .arg(free / (1024 * 1024))
                        .arg(options_.minFreeBytes / (1024 * 1024)));
    }
  }

  void flush() {
    if (chunk_.empty()) return;
    while (writing_.size() >= kChunksInFlight) settleOldest();
    requireSpace();
    if (programmes_ - lastLogCopy_ >= kRowsPerLogCopy) {
      while (!writing_.empty()) settleOldest();
      db_.copyLogBack().waitForFinished();
      lastLogCopy_ = programmes_;
    }
    programmes_ += static_cast<std::int64_t>(chunk_.size());
    writing_.push_back(db_.addEpgImportPrograms(generation_, url_, std::move(chunk_)));
    chunk_ = {};
  }
  void settleOldest() {
    QFuture<std::int64_t> f = writing_.front();
    writing_.pop_front();
    stored_ += f.result();  // rethrows a failed write
    if (options_.afterChunk) options_.afterChunk();
  }

  AppDatabase &db_;
  QString url_;
  std::int64_t generation_;
  const GuideStoreOptions &options_;
  std::vector<EpgChannelsCompanion> channels_;
  EpgProgramChunk chunk_;
  QStorageInfo disk_;
  std::deque<QFuture<std::int64_t>> writing_;
  std::int64_t programmes_ = 0;  // handed to the database
  std::int64_t stored_ = 0;      // written, repeats of a channel and start left out
  std::int64_t lastLogCopy_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

StoredGuide storeXmltvFile(AppDatabase &db, const QString &url, const QString &guidePath,
                           const QDateTime &windowStart, const QDateTime &windowEnd,
                           const GuideStoreOptions &options) {
  const std::int64_t generation = db.beginEpgImport(url).result();
  std::optional<Reserve> reserve;
  try {
    reserve.emplace(QFileInfo(db.filePath())
                        .absoluteDir()
                        .filePath(reservePrefix(db.filePath()) + QString::number(generation)),
                    options.reserveBytes);
  } catch (...) {
    try {
      db.dropEpgGeneration(generation).waitForFinished();
    } catch (...) {
      logSwallowed("dropping a guide import that could not begin");
    }
    throw;
  }
  ImportWriter writer(db, url, generation, options);
  // The writer counts the programmes stored, after repeats are left out.
  XmltvLimits read = options.limits;
  read.maxProgrammes = std::numeric_limits<std::int64_t>::max();
  QList<std::int64_t> replaced;
  StoredGuide stored;
  try {
    try {
      parseXmltvFile(guidePath, windowStart, windowEnd, writer, read);
    } catch (const XmltvError &) {
      writer.rethrowFailure();  // the write that stopped the read
      throw;
    }
    writer.finish();
    stored.channels = writer.channelCount();
    stored.programmes = writer.programmes();
    replaced = db.commitEpgImport(generation, url, writer.takeChannels()).result();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    writer.abandon();
    try {
      // What the log copy may still grow the file by is taken before the
      // reserve is given up.
      db.copyLogBack().waitForFinished();
      reserve->release();
      db.dropEpgGeneration(generation, true).waitForFinished();
    } catch (...) {
      // Left hidden (a disk full to the last byte): removed at the next
      // start or refresh.
      logSwallowed("dropping a failed guide import");
    }
    giveSpaceBack(db);
    std::rethrow_exception(failure);
  }
  // Not waited for: the drop is queued before any later job, so no reader
  // meets the replaced table. A failed drop leaves it hidden for the next
  // refresh to remove.
  for (std::int64_t old : replaced)
    db.dropEpgGeneration(old).onFailed([] { logSwallowed("dropping a replaced guide"); });
  return stored;
}

void giveSpaceBack(AppDatabase &db) noexcept {
  try {
    while (db.returnFreeSpace().result()) {
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      db.copyLogBack().waitForFinished();
      if (db.truncateLog().result()) break;
    }
  } catch (...) {
    logSwallowed("giving the guide's free space back");
  }
}

void removeGuideReserves(const QString &databasePath) {
  const QDir folder = QFileInfo(databasePath).absoluteDir();
  const QString prefix = reservePrefix(databasePath);
  for (const QString &name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
    QFile::remove(folder.filePath(name));
}

QFuture<StoredGuide> storeXmltvFileInIsolate(std::shared_ptr<AppDatabase> db, const QString &url,
                                             const QString &guidePath, const QDateTime &windowStart,
                                             const QDateTime &windowEnd, GuideStoreOptions options) {
  return QtConcurrent::run([=, db = std::move(db), options = std::move(options)] {
    return storeXmltvFile(*db, url, guidePath, windowStart, windowEnd, options);
  });
}

}  // namespace solvane
