/*
 * Keeps preferences in memory and saves them as one JSON object through a single writer thread. A
 * setter changes the maps on the calling thread, text() renders the whole store, and persist
 * queues those bytes unless the file already holds them. The worker works on copies and reports
 * back through a promise and a shared atomic state, so it does not touch the maps. Staged updates
 * use the same writer but go to side files, which applyStaged later merges into the store. Files
 * that cannot be used are renamed on load, and the store then starts empty.
 */
#include "domain/roots/preference_store.h"

#include "core/app_log.h"
#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

// Gives none for a fraction, null, an object or an array with any non-string item. load keeps such
// a value as raw text, while readStaged rejects its whole file.
std::optional<PreferenceValue> fromJson(const Json &v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return static_cast<qint64>(v.get<std::int64_t>());
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_array()) {
    QStringList list;
    for (const Json &item : v) {
      if (!item.is_string()) return std::nullopt;
      list << QString::fromStdString(item.get<std::string>());
    }
    return list;
  }
  return std::nullopt;
}

Json toJson(const PreferenceValue &v) {
  struct Visitor {
    Json operator()(bool b) const { return b; }
    Json operator()(qint64 i) const { return static_cast<std::int64_t>(i); }
    Json operator()(const QString &s) const { return s.toStdString(); }
    Json operator()(const QStringList &l) const {
      Json a = Json::array();
      for (const QString &s : l) a.push_back(s.toStdString());
      return a;
    }
  };
  return std::visit(Visitor{}, v);
}

void writeFile(const QString &path, const QByteArray &bytes) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) {
    throw PreferenceStoreError(QStringLiteral("cannot create the folder %1").arg(dir),
                               fileFailure(dir, FileAccess::write, QFileDevice::NoError, {}));
  }
  // QSaveFile writes to a temporary file and renames it over the target in commit(), so each
  // failure before that leaves the old file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw PreferenceStoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()),
                               fileFailure(file, FileAccess::write));
  }
  // commit() alone answers true after its own flush failed (a full disk), and
  // would put a cut-short file in place of the old one: flush and sync here.
  bool written = file.write(bytes) == bytes.size() && file.flush();
  // Holds the reason for a failed write or flush. A failed fsync is unknown to Qt, so its text is
  // taken from errno below.
  QString why = file.errorString();
#ifdef Q_OS_UNIX
  // EINVAL means that this kind of file cannot be synced, which is no sign of lost data, so the
  // write still counts.
  if (written && ::fsync(file.handle()) != 0 && errno != EINVAL) {
    why = qt_error_string(errno);
    written = false;
  }
#endif
  if (!written) {
    // Classified before cancelWriting(), which puts its own error in place of the real cause.
    const FileFailure failure = fileFailure(path, FileAccess::write, file.error(), why);
    file.cancelWriting();
    throw PreferenceStoreError(QStringLiteral("cannot write %1: %2").arg(path, why), failure);
  }
  if (!file.commit()) {
    throw PreferenceStoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()),
                               fileFailure(file, FileAccess::write));
  }
}

// The first free name of "<path>.bad", "<path>.bad.1", ...
QString asideName(const QString &path) {
  QString name = path + QStringLiteral(".bad");
  for (int n = 1; QFileInfo::exists(name); ++n) name = path + QStringLiteral(".bad.%1").arg(n);
  return name;
}

// Moves an unusable file out of the way, so the next write cannot destroy
// what the user may still recover from it.
void setAside(const QString &path, const QString &why) {
  const QString aside = asideName(path);
  if (QDir().rename(path, aside)) {
    AppLog::write(QStringLiteral("preferences %1: %2; moved to %3, settings reset")
                      .arg(why, QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside)));
  } else {
    AppLog::write(QStringLiteral("preferences %1: %2; could not move it aside, settings reset")
                      .arg(why, QDir::toNativeSeparators(path)));
  }
}

}  // namespace

PreferenceStore::PreferenceStore(QString path)
    : path_(std::move(path)), writer_(std::make_unique<QThreadPool>()) {
  // One thread makes queued writes run in call order; with two, an older text could replace a
  // newer one. The timeout of -1 keeps that thread from expiring when idle.
  writer_->setMaxThreadCount(1);
  writer_->setExpiryTimeout(-1);
}

// Queued writes finish before the store goes, so changes made just before shutdown still get their
// attempt at the disk.
PreferenceStore::~PreferenceStore() { writer_->waitForDone(); }

std::shared_ptr<PreferenceStore> PreferenceStore::open() {
  const QString dir = paths::appSupportDir();
  if (dir.isEmpty()) {
    throw PreferenceStoreError(QStringLiteral("the application-support folder cannot be resolved"));
  }
  return load(QDir(dir).filePath(QString::fromLatin1(kFileName)));
}

std::shared_ptr<PreferenceStore> PreferenceStore::load(const QString &filePath) {
  std::shared_ptr<PreferenceStore> store(new PreferenceStore(filePath));
  const QFileInfo info(filePath);
  // A link whose target is gone does not "exist" but is still a link. It is not taken for a
  // missing file: opening it fails below and it is set aside.
  if (!info.exists() && !info.isSymLink()) return store;
  QFile file(filePath);
  QByteArray bytes;
  bool readable = !info.isDir() && file.open(QIODevice::ReadOnly);
  if (readable) {
    bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so the error state decides
    // whether the bytes are complete.
    readable = file.error() == QFileDevice::NoError;
    file.close();
  }
  if (!readable) {
    setAside(filePath, QStringLiteral("unreadable"));
    store->wasReset_ = true;
    return store;
  }
  // Without exceptions, broken JSON and an empty file give a discarded value, which fails the
  // object test below like a valid array or number does.
  const Json doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                               /*allow_exceptions=*/false);
  if (!doc.is_object()) {
    setAside(filePath, QStringLiteral("not a JSON object"));
    store->wasReset_ = true;
    return store;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    if (auto v = fromJson(it.value())) {
      store->values_[key] = *v;
    } else {
      store->unmodelled_[key] = it.value().dump();
    }
  }
  // The file holds these values already: setting one to what it is writes nothing.
  store->lastText_ = store->text();
  // lastText_ is the store's own rendering rather than the file's bytes, because persist compares
  // against text(); a file with other spacing thus causes no write. The early returns above leave
  // the state at kFailed, so a new or reset store writes on its first change.
  store->lastWrite_->store(kWritten);
  return store;
}

bool PreferenceStore::takeResetNotice() {
  if (!wasReset_ || resetNoticeTaken_) return false;
  resetNoticeTaken_ = true;
  return true;
}

std::optional<PreferenceValue> PreferenceStore::value(const QString &key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

template <class T>
static std::optional<T> typed(const std::map<QString, PreferenceValue> &values, const QString &key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  // No conversion takes place: a stored integer 1 read through getBool gives none, although
  // contains() is true for the key.
  if (const T *v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const { return typed<bool>(values_, key); }
std::optional<qint64> PreferenceStore::getInt(const QString &key) const {
  return typed<qint64>(values_, key);
}
std::optional<QString> PreferenceStore::getString(const QString &key) const {
  return typed<QString>(values_, key);
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const {
  return typed<QStringList>(values_, key);
}

QStringList PreferenceStore::keys() const {
  QStringList out;
  for (const auto &[k, v] : values_) out << k;
  return out;
}

QFuture<void> PreferenceStore::setBool(const QString &key, bool value) { return setValue(key, value); }
QFuture<void> PreferenceStore::setInt(const QString &key, qint64 value) { return setValue(key, value); }
QFuture<void> PreferenceStore::setString(const QString &key, const QString &value) {
  return setValue(key, value);
}
QFuture<void> PreferenceStore::setStringList(const QString &key, const QStringList &value) {
  return setValue(key, value);
}

QFuture<void> PreferenceStore::setValue(const QString &key, const PreferenceValue &value) {
  values_[key] = value;
  // A key must be in only one of the two maps. text() writes unmodelled_ after values_, so a
  // leftover raw entry would replace the new value in the file.
  dropUnmodelled(key);
  return persist();
}

QFuture<void> PreferenceStore::remove(const QString &key) {
  values_.erase(key);
  // Without this, a removed key whose value was, say, 0.5 would be written back from its raw text.
  dropUnmodelled(key);
  return persist();
}

QFuture<void> PreferenceStore::update(
    const std::vector<std::pair<QString, std::optional<PreferenceValue>>> &changes) {
  change(changes);
  return persist();
}

void PreferenceStore::change(const std::vector<std::pair<QString, std::optional<PreferenceValue>>> &changes) {
  // Applied in order, so when a key occurs twice the last change wins.
  for (const auto &[key, value] : changes) {
    dropUnmodelled(key);
    if (value) {
      values_[key] = *value;
    } else {
      values_.erase(key);
    }
  }
}

QByteArray PreferenceStore::text() const {
  Json doc = Json::object();
  // Both maps are sorted by key, so equal contents give equal bytes whatever the order of the
  // setters. The comparison in persist relies on this.
  for (const auto &[k, v] : values_) doc[k.toStdString()] = toJson(v);
  for (const auto &[k, text] : unmodelled_) doc[k.toStdString()] = Json::parse(text);
  return QByteArray::fromStdString(doc.dump(2)) + '\n';
}

QFuture<void> PreferenceStore::persist(const QString &thenRemove) {
  const QByteArray bytes = text();
  // Unchanged since the last write that reached the file: nothing to write
  // (the start-up job, for one, stores values it has just read).
  if (bytes == lastText_ && lastWrite_->load() == kWritten) {
    // The file already holds the staged values, so the side file has served its purpose. This
    // happens when the program ended after the write but before the removal, and the same update
    // is applied again.
    if (!thenRemove.isEmpty()) QFile::remove(thenRemove);
    return QtFuture::makeReadyFuture();
  }
  lastText_ = bytes;
  // Each write gets its own state object. If write 1 finishes while write 2 is queued, it marks
  // only its own state; lastWrite_ still reads kPending, and the newer text is not mistaken for
  // stored.
  lastWrite_ = std::make_shared<std::atomic<int>>(kPending);
  // A promise rather than QtConcurrent::run: waiting on a QtConcurrent future
  // may run its task on the waiting thread, ahead of earlier writes.
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> done = promise->future();
  promise->start();
  // Everything is captured by value, without `this`: later setters may change the maps and
  // lastWrite_ while the task runs.
  writer_->start([promise, path = path_, bytes, state = lastWrite_, thenRemove] {
    try {
      writeFile(path, bytes);
      state->store(kWritten);
      // Removal comes after the write has landed. The other way round, a kill between the two
      // steps would lose the staged changes.
      if (!thenRemove.isEmpty()) QFile::remove(thenRemove);
    } catch (const PreferenceStoreError &e) {
      // With this state, setting the same value again does not take the shortcut above but tries
      // the write once more.
      state->store(kFailed);
      promise->setException(e);
    }
    promise->finish();
  });
  return done;
}

namespace {

const QString kStagedMark = QStringLiteral(".pending-");

using Changes = std::vector<std::pair<QString, std::optional<PreferenceValue>>>;

// {"key": value, ...}, null for a key to remove, in the order of the changes.
QByteArray stagedText(const Changes &changes) {
  Json doc = Json::object();
  // Null can stand for removal because PreferenceValue has no null of its own. A repeated key
  // keeps its last change.
  for (const auto &[key, value] : changes) doc[key.toStdString()] = value ? toJson(*value) : Json(nullptr);
  return QByteArray::fromStdString(doc.dump(2)) + '\n';
}

std::optional<Changes> readStaged(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  const Json doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                               /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  Changes changes;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    std::optional<PreferenceValue> value;
    if (!it.value().is_null()) {
      value = fromJson(it.value());
      // One unsupported value rejects the whole file, so a staged update is applied completely or
      // not at all. An empty object is valid and yields no changes.
      if (!value) return std::nullopt;
    }
    changes.emplace_back(QString::fromStdString(it.key()), std::move(value));
  }
  return changes;
}

}  // namespace

QString PreferenceStore::stagedPath(const QString &name) const {
  return QFileInfo(path_).absoluteDir().filePath(name);
}

QFuture<QString> PreferenceStore::stageUpdate(const Changes &changes) {
  // The random hexadecimal ending, as in "preferences.json.pending-1f3a", lets several staged
  // updates wait side by side.
  const QString name = QFileInfo(path_).fileName() + kStagedMark +
                       QString::number(QRandomGenerator::global()->generate64(), 16);
  auto promise = std::make_shared<QPromise<QString>>();
  QFuture<QString> done = promise->future();
  promise->start();
  // The text is built here on the calling thread; only the file work moves to the writer, queued
  // behind earlier writes.
  writer_->start([promise, name, path = stagedPath(name), bytes = stagedText(changes)] {
    try {
      writeFile(path, bytes);
      // The name is handed out only after writeFile has returned, so whoever receives it can count
      // on a complete side file.
      promise->addResult(name);
    } catch (const PreferenceStoreError &e) {
      promise->setException(e);
    }
    promise->finish();
  });
  return done;
}

QStringList PreferenceStore::stagedUpdates() const {
  const QFileInfo info(path_);
  return info.absoluteDir().entryList({info.fileName() + kStagedMark + QLatin1Char('*')}, QDir::Files);
}

QFuture<void> PreferenceStore::applyStaged(const QString &name) {
  const QString path = stagedPath(name);
  // Read on the calling thread, not through the writer queue: the future of stageUpdate must have
  // completed first. Reading before change() also leaves the store untouched when the file is
  // unusable.
  const std::optional<Changes> changes = readStaged(path);
  if (!changes) {
    return QtFuture::makeExceptionalFuture(
        PreferenceStoreError(QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(path))));
  }
  change(*changes);
  // The new values are visible in memory from here on, even if the write fails. The side file then
  // stays and can be applied again.
  return persist(path);
}

// Runs at once on the calling thread, and a failed removal is not reported; the name then still
// appears in stagedUpdates().
void PreferenceStore::dropStaged(const QString &name) const { QFile::remove(stagedPath(name)); }

void PreferenceStore::waitForWrites() const { writer_->waitForDone(); }

}  // namespace solvane
