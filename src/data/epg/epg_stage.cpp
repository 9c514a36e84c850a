#include "data/epg/epg_stage.h"

#include "core/app_log.h"
#include "data/db/app_database.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QHash>

#include <deque>
#include <exception>
#include <limits>

namespace solvane {

namespace {

// Chunks written while the next one is read.
constexpr std::size_t kChunksInFlight = 2;
// Programmes written between waits for the database's log to be copied back.
constexpr std::int64_t kRowsPerLogCopy = 40000;

class ImportWriter final : public XmltvSink {
 public:
  ImportWriter(AppDatabase &db, QString url, std::int64_t generation, const GuideStoreOptions &options)
      : db_(db), url_(std::move(url)), generation_(generation), options_(options) {}

  void channel(XmltvChannel &&c) override {
    QString names = c.displayNames.isEmpty() ? c.id : c.displayNames.join(u'\n');
    channels_.push_back(
        EpgChannelsCompanion::insert(std::move(c.id), std::move(names), url_, OptText(c.icon)));
  }
  void programme(XmltvProgramme &&p) override {
    const std::int64_t start = p.start.toSecsSinceEpoch();
    noteStart(p.channelId, start);
    if (failure_) return;
    const auto text = [](const std::optional<QString> &t) { return t ? &*t : nullptr; };
    chunk_.add(p.channelId, start, p.stop.toSecsSinceEpoch(), p.title, text(p.subTitle), text(p.description),
               text(p.category));
    if (chunk_.size() < static_cast<std::size_t>(options_.chunkRows)) return;
    // Called from inside the XML reader, which must not be unwound: a failed
    // write is thrown after the read.
    try {
      flush();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  // Writes what is left and waits for every write.
  void finish() {
    if (failure_) std::rethrow_exception(failure_);
    flush();
    while (!writing_.empty()) settleOldest();
  }
  // Waits for the writes posted so far, whatever their outcome.
  void abandon() noexcept {
    for (QFuture<void> &f : writing_) {
      try {
        f.waitForFinished();
      } catch (...) {
        logSwallowed("abandoned guide write");
      }
    }
    writing_.clear();
  }

  std::vector<EpgChannelsCompanion> takeChannels() { return std::move(channels_); }
  // Whether a programme started no later than an earlier one of its channel:
  // only then may a channel and start repeat.
  [[nodiscard]] bool startsRepeat() const { return startsRepeat_; }
  [[nodiscard]] std::int64_t programmes() const { return programmes_; }
  [[nodiscard]] std::int64_t channelCount() const { return static_cast<std::int64_t>(channels_.size()); }

 private:
  void flush() {
    if (chunk_.empty()) return;
    while (writing_.size() >= kChunksInFlight) settleOldest();
    if (programmes_ - lastLogCopy_ >= kRowsPerLogCopy) {
      while (!writing_.empty()) settleOldest();
      db_.copyLogBack().waitForFinished();
      lastLogCopy_ = programmes_;
    }
    programmes_ += static_cast<std::int64_t>(chunk_.size());
    writing_.push_back(db_.addEpgImportPrograms(generation_, url_, std::move(chunk_)));
    chunk_ = {};
  }
  // A guide lists a channel's programmes in time order, mostly one channel
  // after another: the common case is one comparison.
  void noteStart(const QString &channel, std::int64_t start) {
    if (startsRepeat_) return;
    if (channel != lastChannel_) {
      if (!lastChannel_.isNull()) latest_[lastChannel_] = lastStart_;
      const auto it = latest_.constFind(channel);
      lastChannel_ = channel;
      lastStart_ = it == latest_.cend() ? std::numeric_limits<std::int64_t>::min() : *it;
    }
    if (start <= lastStart_) startsRepeat_ = true;
    lastStart_ = start;
  }
  void settleOldest() {
    QFuture<void> f = writing_.front();
    writing_.pop_front();
    f.waitForFinished();  // rethrows a failed write
    if (options_.afterChunk) options_.afterChunk();
  }

  AppDatabase &db_;
  QString url_;
  std::int64_t generation_;
  const GuideStoreOptions &options_;
  std::vector<EpgChannelsCompanion> channels_;
  EpgProgramChunk chunk_;
  std::deque<QFuture<void>> writing_;
  std::int64_t programmes_ = 0;
  std::int64_t lastLogCopy_ = 0;
  std::exception_ptr failure_;
  QHash<QString, std::int64_t> latest_;  // the latest start of each channel but the last
  QString lastChannel_;
  std::int64_t lastStart_ = 0;
  bool startsRepeat_ = false;
};

}  // namespace

StoredGuide storeXmltvFile(AppDatabase &db, const QString &url, const QString &guidePath,
                           const QDateTime &windowStart, const QDateTime &windowEnd,
                           const GuideStoreOptions &options) {
  const std::int64_t generation = db.beginEpgImport(url).result();
  ImportWriter writer(db, url, generation, options);
  QList<std::int64_t> replaced;
  StoredGuide stored;
  try {
    parseXmltvFile(guidePath, windowStart, windowEnd, writer, options.limits);
    writer.finish();
    stored.channels = writer.channelCount();
    stored.programmes = writer.programmes();
    replaced = db.commitEpgImport(generation, url, writer.takeChannels(), writer.startsRepeat()).result();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    writer.abandon();
    try {
      db.dropEpgGeneration(generation).waitForFinished();
    } catch (...) {
      // Left hidden (a full disk): removed at the next start or refresh.
      logSwallowed("dropping a failed guide import");
    }
    std::rethrow_exception(failure);
  }
  // Not waited for: the drop is queued before any later job, so no reader
  // meets the replaced table. A failed drop leaves it hidden for the next
  // refresh to remove.
  for (std::int64_t old : replaced)
    db.dropEpgGeneration(old).onFailed([] { logSwallowed("dropping a replaced guide"); });
  return stored;
}

QFuture<StoredGuide> storeXmltvFileInIsolate(std::shared_ptr<AppDatabase> db, const QString &url,
                                             const QString &guidePath, const QDateTime &windowStart,
                                             const QDateTime &windowEnd, GuideStoreOptions options) {
  return QtConcurrent::run([=, db = std::move(db), options = std::move(options)] {
    return storeXmltvFile(*db, url, guidePath, windowStart, windowEnd, options);
  });
}

}  // namespace solvane
