/*
 * Runs scheduled stream recordings and keeps their list in a JSON file. Repeated tick calls drive
 * the work: due jobs get a recorder, byte counts are copied into the jobs, and the list is saved
 * and announced. Recorders report back through callbacks that find their job by id, because the
 * list may have changed since the start. jobs_ holds the state that outlives the program, while
 * running_ owns the live recorders. The list is read on first use, and jobs found as recording are
 * then marked interrupted, since their recorders are gone.
 */
#include "data/recorder/recording_jobs.h"

#include "core/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace solvane {
namespace {

// Seven days (7 * 86'400 s), measured in save from a job's start, not its end.
constexpr std::int64_t kKeepFinishedSeconds = 604'800;
// Counted in UTF-8 bytes, not characters. The date suffix adds 17, so a base name has at most 217
// bytes.
constexpr qsizetype kMaxBaseNameBytes = 200;

// Throws when the member is missing or not a string; in JobStore::load that makes the whole file
// read as empty.
QString text(const nlohmann::json &json, const char *key) {
  return QString::fromStdString(json.at(key).get<std::string>());
}

// A missing member and a null one both read as absent; any other non-string throws.
std::optional<QString> optionalText(const nlohmann::json &json, const char *key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

QDateTime readDate(const QString &value) { return QDateTime::fromString(value, Qt::ISODateWithMs); }

QDateTime date(const QString &value) {
  const QDateTime d = readDate(value);
  if (!d.isValid()) throw std::invalid_argument("not a date");
  // One the file cannot hold in local time (year 0 or 10000, from a zone or
  // rounding) would make the next read of the whole file fail.
  if (!readDate(jobDateText(d)).isValid()) throw std::invalid_argument("date out of range");
  return d;
}

// Clamped to the range of the field: converting a double beyond it is undefined.
std::int64_t byteCount(const nlohmann::json &value) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The parser stores non-negative integers as unsigned, so a value above the signed range arrives
  // here: 18446744073709551615 becomes 9223372036854775807.
  if (value.is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), kMax));
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double d = value.get<double>();
  if (std::isnan(d)) return 0;
  // Compared with 2^63 because kMax has no exact double. -2^63 does fit the field, hence the
  // strict comparison on the next line.
  if (d >= 0x1p63) return kMax;
  if (d < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

nlohmann::ordered_json orNull(const std::optional<QString> &value) {
  return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// The text carries no zone, so reading it back takes it as local time. The same instant gives the
// same text whether the input is in UTC or local time.
QString jobDateText(const QDateTime &time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Members keep the order they are set in, so equal jobs give equal text; JobStore::save relies on
// this to detect changes.
nlohmann::ordered_json RecordingJob::toJson() const {
  nlohmann::ordered_json h = nlohmann::ordered_json::object();
  for (const auto &[name, value] : headers) h[name.toStdString()] = value.toStdString();
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id.toStdString();
  j["title"] = title.toStdString();
  j["channelName"] = channelName.toStdString();
  j["url"] = url.toStdString();
  j["headers"] = std::move(h);
  j["start"] = jobDateText(start).toStdString();
  j["end"] = end ? nlohmann::ordered_json(jobDateText(*end).toStdString()) : nlohmann::ordered_json(nullptr);
  j["status"] = status.toStdString();
  j["filePath"] = orNull(filePath);
  j["bytes"] = bytes;
  j["error"] = orNull(error);
  return j;
}

RecordingJob RecordingJob::fromJson(const nlohmann::json &json) {
  RecordingJob job;
  job.id = text(json, "id");
  job.title = text(json, "title");
  job.channelName = text(json, "channelName");
  job.url = text(json, "url");
  // A plain json object iterates by name, so headers come back sorted by name, not in the order
  // they were written.
  if (const auto h = json.find("headers"); h != json.end() && !h->is_null())
    for (const auto &[name, value] : h->items())
      job.headers.append({QString::fromStdString(name), QString::fromStdString(value.get<std::string>())});
  job.start = date(text(json, "start"));
  if (const auto e = optionalText(json, "end")) job.end = date(*e);
  job.status = text(json, "status");
  job.filePath = optionalText(json, "filePath");
  // A missing or null count leaves the default of 0.
  if (const auto b = json.find("bytes"); b != json.end() && !b->is_null()) {
    if (!b->is_number()) throw std::invalid_argument("bytes");
    job.bytes = byteCount(*b);
  }
  job.error = optionalText(json, "error");
  return job;
}

// Makes one path component from a channel name: "News: 24/7" becomes "News 24 7" plus the date.
// Separators turn into blanks, and simplified then merges runs of blanks.
QString recordingBaseName(const QString &channelName, const QDateTime &start) {
  static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1F\\x7F]"));
  QString name = channelName;
  name.replace(unsafe, QStringLiteral(" "));
  name = name.simplified();
  // Whole characters only, so the name stays valid UTF-8.
  while (name.toUtf8().size() > kMaxBaseNameBytes) name.chop(name.back().isLowSurrogate() ? 2 : 1);
  // The cut above can leave a blank at the end.
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("recording");
  // The time is written with a hyphen because a colon is among the characters replaced above.
  return name + QLatin1Char(' ') + start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
}

QString newJobId() { return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000); }

JobStore::JobStore(QString folder, std::function<QDateTime()> now)
    : folder_(std::move(folder)), now_(std::move(now)) {}

QString JobStore::filePath() const { return QDir(folder_).filePath(QStringLiteral("jobs.json")); }

QList<RecordingJob> JobStore::load() {
  QFile file(filePath());
  if (!file.exists()) {
    // This is the text of an empty list, so saving no jobs does not create a file.
    lastText_ = QByteArray("[]");
    return {};
  }
  QList<RecordingJob> jobs;
  try {
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
    const QByteArray bytes = file.readAll();
    const nlohmann::json json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!json.is_array()) throw std::invalid_argument("not a list");
    // One element that fails to read discards the whole list, not just itself.
    for (const nlohmann::json &element : json) jobs.append(RecordingJob::fromJson(element));
  } catch (const std::exception &) {
    logSwallowed("recording jobs file read as empty");
    // lastText_ stays unset here, so the next save writes even an empty list, after copying the
    // old file aside.
    keepBadFile_ = true;
    return {};
  }
  return jobs;
}

bool JobStore::save(const QList<RecordingJob> &jobs) {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  for (const RecordingJob &job : jobs) all.push_back(job.toJson());
  const QByteArray full = QByteArray::fromStdString(all.dump());
  // Compares the full list, before old jobs are left out. A job that merely passes the age limit
  // therefore causes no write by itself; it drops out with the next real change.
  if (lastText_ == full) return true;
  lastText_ = full;
  const QDateTime cutoff = now_().addSecs(-kKeepFinishedSeconds);
  nlohmann::ordered_json kept = nlohmann::ordered_json::array();
  // Active jobs stay whatever their age. At noon on 8 May, a finished job that started on 1 May at
  // 11:00 is left out of the file, though it remains in the caller's list.
  for (const RecordingJob &job : jobs)
    if (job.active() || job.start > cutoff) kept.push_back(job.toJson());
  const QByteArray bytes = QByteArray::fromStdString(kept.dump());
  const auto fail = [this] {
    // Forgetting the text makes the next save try again even if no job has changed.
    lastText_.reset();
    return false;
  };
  if (!QDir().mkpath(folder_)) return fail();
  if (keepBadFile_) {
    // A file that read as empty may hold jobs a newer version wrote; keep a copy.
    const QString bad = filePath() + QStringLiteral(".bad");
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(bad);
    QFile::copy(filePath(), bad);
    keepBadFile_ = false;
  }
  // The new text goes to a file beside the old one, so a write that is cut short leaves the
  // existing jobs file as it was.
  const QString tmp = filePath() + QStringLiteral(".tmp");
  QFile out(tmp);
  const bool written =
      out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && out.flush();
  out.close();  // a flush that failed fails here again; the file goes by name below
  // The rename comes only after a complete write and close. On POSIX systems ::rename replaces an
  // existing target, which QFile::rename refuses to do.
  if (!written || out.error() != QFileDevice::NoError ||
      ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(filePath()).constData()) != 0) {
    QFile::remove(tmp);
    return fail();
  }
  return true;
}

RecordingEngine::RecordingEngine(JobStore store, RecorderFactory recorders, std::function<QDateTime()> now)
    : store_(std::move(store)), recorders_(std::move(recorders)), now_(std::move(now)) {
  if (!recorders_) recorders_ = [] { return std::make_unique<StreamRecorder>(); };
}

RecordingEngine::~RecordingEngine() {
  // A completion may run inside stop() and change the table.
  auto running = std::move(running_);
  // A moved-from map has no guaranteed content. Once it is empty, a completion during the loop
  // finds no entry to take out, and the local map keeps the recorder.
  running_.clear();
  for (auto &[id, recorder] : running) recorder->stop();
  running.clear();  // each waits for its run to end
}

void RecordingEngine::ensureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  jobs_ = store_.load();
  // A recorder of an earlier run of the program is gone; its file holds
  // what it wrote, also since the last save.
  for (RecordingJob &job : jobs_) {
    // These changes are made in memory only; the next save writes them.
    if (job.status != QLatin1String("recording")) continue;
    job.status = QStringLiteral("interrupted");
    if (job.filePath) {
      const QFileInfo file(*job.filePath);
      if (file.isFile()) job.bytes = file.size();
    }
  }
}

QList<RecordingJob> RecordingEngine::jobs() {
  ensureLoaded();
  return jobs_;
}

std::optional<RecordingJob> RecordingEngine::current() {
  ensureLoaded();
  for (const RecordingJob &job : jobs_)
    if (job.status == QLatin1String("recording")) return job;
  return std::nullopt;
}

bool RecordingEngine::hasPendingWork() {
  ensureLoaded();
  return std::any_of(jobs_.cbegin(), jobs_.cend(), [](const RecordingJob &j) { return j.active(); });
}

// The pointer is valid only until jobs_ gains or loses an element, so callbacks keep the id and
// look the job up again.
RecordingJob *RecordingEngine::find(const QString &id) {
  for (RecordingJob &job : jobs_)
    if (job.id == id) return &job;
  return nullptr;
}

// The signal is sent even when the store skipped the write or failed, so listeners hear of each
// tick.
void RecordingEngine::save() {
  store_.save(jobs_);
  emit jobsChanged();
}

void RecordingEngine::tick() {
  ensureLoaded();
  const QDateTime now = now_();
  for (RecordingJob &job : jobs_) {
    if (job.status != QLatin1String("scheduled") || job.start > now) continue;
    // For a job from 20:00 to 21:00, a tick at 20:59 still starts it, while a first tick at 21:00
    // marks it as missed. A job without an end cannot be missed.
    if (!job.end || now < *job.end) {
      start(job);
    } else {
      job.status = QStringLiteral("failed");
      job.error = QStringLiteral("missed");
    }
  }
  // Stopping is put off until after the loop because a completion may erase from running_ while it
  // is being iterated. The pointers stay valid, as finish delays destroying a recorder.
  std::vector<StreamRecorder *> over;
  for (const auto &[id, recorder] : running_) {
    if (RecordingJob *job = find(id)) {
      job->bytes = recorder->bytes();
      // Kept from the start, so a recording cut short still names its file.
      if (auto path = recorder->path()) job->filePath = std::move(path);
      // The recorder ends itself at the end time; this holds it to that.
      if (job->end && now >= *job->end) over.push_back(recorder.get());
    }
  }
  save();
  for (StreamRecorder *recorder : over) recorder->stop();  // may complete a job at once
}

void RecordingEngine::start(RecordingJob &job) {
  auto owned = recorders_();
  StreamRecorder *recorder = owned.get();
  // Registered before record is called, so that finish can find the entry and release the
  // recorder.
  running_[job.id] = std::move(owned);
  job.status = QStringLiteral("recording");
  const QString base = QDir(store_.folder()).filePath(recordingBaseName(job.channelName, job.start));
  // The callbacks outlive this call, and the job reference may not, so they capture a copy of the
  // id.
  const QString id = job.id;
  // Named at once, so a program killed before the next tick leaves no file
  // that no job names.
  recorder->setOnFileCreated([this, id](const QString &path) {
    // Queued, so that jobs_ is touched from the engine's event loop and not from within the
    // recorder's callback.
    QMetaObject::invokeMethod(
        this, [this, id, path] { fileCreated(id, path); }, Qt::QueuedConnection);
  });
  // Success runs the first handler. A RecordingException passes on its code, and any other
  // exception is reported as "error".
  recorder->record(job.url, base, job.headers, job.end)
      .then(this, [this, id, recorder](const QString &path) { finish(id, recorder, &path, nullptr); })
      .onFailed(this, [this, id,
                       recorder](const RecordingException &e) { finish(id, recorder, nullptr, &e.code()); })
      .onFailed(this, [this, id, recorder] {
        const QString code = QStringLiteral("error");
        finish(id, recorder, nullptr, &code);
      });
}

void RecordingEngine::fileCreated(const QString &id, const QString &path) {
  RecordingJob *job = find(id);
  // The queued call can arrive after finish, which may have cleared the path; the status check
  // keeps it from being set again.
  if (!job || job->status != QLatin1String("recording")) return;
  job->filePath = path;
  save();
}

// Exactly one of path and error is non-null. Both point to values that last only for this call, so
// they are copied into the job.
void RecordingEngine::finish(const QString &id, StreamRecorder *recorder, const QString *path,
                             const QString *error) {
  // Looked up by id: the job may have been removed while it recorded.
  if (RecordingJob *job = find(id)) {
    job->bytes = recorder->bytes();
    if (path) {
      job->filePath = *path;
      job->status = QStringLiteral("done");
    } else {
      job->status = QStringLiteral("failed");
      job->error = *error;
      // What was recorded stays named; a file the recorder removed does not.
      job->filePath = recorder->path();
      if (*error == QLatin1String("diskFull"))
        AppLog::write(QStringLiteral("recording stopped, the disk is full: %1")
                          .arg(job->filePath ? QDir::toNativeSeparators(*job->filePath) : job->title));
    }
  }
  const auto it = running_.find(id);
  // The pointer is compared as well as the id, so a run removes only its own recorder from the
  // table.
  if (it != running_.end() && it->second.get() == recorder) {
    // Destroyed after this callback returns: its run has ended.
    std::unique_ptr<StreamRecorder> done = std::move(it->second);
    running_.erase(it);
    // The shared_ptr makes the lambda copyable, which a captured unique_ptr would not. The
    // recorder goes when the queued call is discarded.
    QMetaObject::invokeMethod(
        this, [d = std::shared_ptr<StreamRecorder>(std::move(done))] {}, Qt::QueuedConnection);
  }
  save();
}

void RecordingEngine::add(RecordingJob job) {
  ensureLoaded();
  jobs_.append(std::move(job));
  // tick starts the job if it is due and saves the list in either case.
  tick();
}

void RecordingEngine::stop(const QString &id) {
  ensureLoaded();
  RecordingJob *job = find(id);
  if (!job) return;
  if (job->status == QLatin1String("scheduled")) {
    job->status = QStringLiteral("cancelled");
  } else if (const auto it = running_.find(id); it != running_.end()) {
    // The status is left alone here; finish sets it when the run ends. The iterator must not be
    // used afterwards, since finish may have erased it.
    it->second->stop();  // may complete the job at once
  }
  save();
}

void RecordingEngine::remove(const QString &id) {
  ensureLoaded();
  // The recorder stays in the table until its run ends, which then finds no job.
  if (const auto it = running_.find(id); it != running_.end()) it->second->stop();
  // When a stopped run ends later, finish finds no job for the id and only releases the recorder.
  // The recorded file is not deleted here.
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const RecordingJob &j) { return j.id == id; }),
              jobs_.end());
  save();
}

}  // namespace solvane
