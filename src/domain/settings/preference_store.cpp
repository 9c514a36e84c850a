/*
 * Keeps the preferences in memory and mirrors them to one JSON file. load() sorts the file's
 * entries into values_, which the getters read, and unmodelled_, which is only carried along.
 * Every change edits memory first and then calls persist(), which hands a complete snapshot to a
 * single writer thread. The returned future tells when that snapshot is on disk or why it failed;
 * a failed write does not undo the change in memory.
 */
#include "domain/settings/preference_store.h"

#include "core/app_log.h"
#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <nlohmann/json.hpp>

namespace solvane {
namespace {

using Json = nlohmann::ordered_json;

// Gives nullopt for what PreferenceValue cannot hold: null, objects, fractions and mixed arrays.
// So 5 becomes a qint64, but 5.0 parses as a floating-point number and is refused.
std::optional<PreferenceValue> fromJson(const Json &v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return static_cast<qint64>(v.get<std::int64_t>());
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_array()) {
    QStringList list;
    for (const Json &item : v) {
      // One item that is no string rejects the whole array, so ["a", 1] is not shortened to ["a"].
      // An empty array is a valid empty list.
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
      // Starting from an explicit array writes an empty list as [], not as null, which fromJson
      // would refuse.
      Json a = Json::array();
      for (const QString &s : l) a.push_back(s.toStdString());
      return a;
    }
  };
  return std::visit(Visitor{}, v);
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
// before that leaves the previous preferences intact.
void writeFile(const QString &path, const QByteArray &bytes) {
  const QString dir = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(dir)) {
    throw PreferenceStoreError(QStringLiteral("cannot create the folder %1").arg(dir));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw PreferenceStoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  }
  // The size test comes first, so a short write never reaches commit().
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    throw PreferenceStoreError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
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
  // With one thread the snapshots are written in the order they were queued, so the newest ends up
  // in the file. The negative expiry keeps that thread alive between writes.
  writer_->setMaxThreadCount(1);
  writer_->setExpiryTimeout(-1);
}

// Blocks until the queued writes have run, so changes made just before the end still reach the
// disk.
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
  // No file is the normal first start: an empty store, without a reset notice. A link whose target
  // is missing also fails exists(), but goes on and is set aside as unreadable.
  if (!info.exists() && !info.isSymLink()) return store;
  QFile file(filePath);
  QByteArray bytes;
  bool readable = !info.isDir() && file.open(QIODevice::ReadOnly);
  if (readable) {
    bytes = file.readAll();
    // readAll() returns whatever it got even when reading fails, so only error() tells a cut-off
    // file from a complete one.
    readable = file.error() == QFileDevice::NoError;
    file.close();
  }
  if (!readable) {
    setAside(filePath, QStringLiteral("unreadable"));
    store->wasReset_ = true;
    return store;
  }
  // Without exceptions, malformed or empty input gives a discarded value, which is no object and
  // so takes the same branch as a valid document such as [].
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
      // Kept as JSON text so that persist() can write it back. The getters do not see it: for a
      // stored 1.5, value() answers nullopt.
      store->unmodelled_[key] = it.value().dump();
    }
  }
  return store;
}

// Answers true once at most, and only after load() had to give up an existing file.
bool PreferenceStore::takeResetNotice() {
  if (!wasReset_ || resetNoticeTaken_) return false;
  resetNoticeTaken_ = true;
  return true;
}

std::optional<PreferenceValue> PreferenceStore::value(const QString &key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

// A value of another type counts as absent: getBool on a stored "true" string gives nullopt, with
// no conversion.
template <class T>
static std::optional<T> typed(const std::map<QString, PreferenceValue> &values, const QString &key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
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
  // persist() writes unmodelled_ after values_, so an old entry left under this key would
  // overwrite the new value in the file.
  dropUnmodelled(key);
  return persist();
}

QFuture<void> PreferenceStore::remove(const QString &key) {
  values_.erase(key);
  dropUnmodelled(key);
  return persist();
}

// Applies all changes with a single write, so the file never holds half of them. A nullopt removes
// its key, and of two entries for one key the later wins.
QFuture<void> PreferenceStore::update(
    const std::vector<std::pair<QString, std::optional<PreferenceValue>>> &changes) {
  for (const auto &[key, value] : changes) {
    dropUnmodelled(key);
    if (value) {
      values_[key] = *value;
    } else {
      values_.erase(key);
    }
  }
  return persist();
}

QFuture<void> PreferenceStore::persist() {
  Json doc = Json::object();
  for (const auto &[k, v] : values_) doc[k.toStdString()] = toJson(v);
  for (const auto &[k, text] : unmodelled_) doc[k.toStdString()] = Json::parse(text);
  const QByteArray bytes = QByteArray::fromStdString(doc.dump(2)) + '\n';
  // A promise rather than QtConcurrent::run: waiting on a QtConcurrent future
  // may run its task on the waiting thread, ahead of earlier writes.
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> done = promise->future();
  promise->start();
  // The task owns copies of the path and the bytes and does not touch the store, so later changes
  // cannot alter a snapshot already queued.
  writer_->start([promise, path = path_, bytes] {
    try {
      writeFile(path, bytes);
    } catch (const PreferenceStoreError &e) {
      promise->setException(e);
    }
    // Runs after a failure too, so whoever waits is released and gets the stored exception.
    promise->finish();
  });
  return done;
}

void PreferenceStore::waitForWrites() const { writer_->waitForDone(); }

}  // namespace solvane
