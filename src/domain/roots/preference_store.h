#pragma once

// The key-value preference store: typed values (truth values, integers,
// texts, lists of texts) under text keys, kept in memory and persisted as one
// JSON object in "preferences.json" in the application-support folder.
//
// Reads are immediate and typed: a key stored with another type reads as
// absent. Writes change the in-memory value at once and return a future that
// completes when the file has been replaced (atomically, through a temporary
// file), or fails with PreferenceStoreError; writes reach the disk in call
// order. Each write saves the whole store, so a later successful write also
// persists values whose own write failed. A write that would store what the
// file already holds completes at once without touching the file; a write
// that cannot be stored whole (a full disk) fails and leaves the old file.
//
// File format: {"key": value, ...} with JSON true/false, integers, strings
// and arrays of strings. Any other JSON value (a fraction, null, an object)
// reads as absent but is written back unchanged until its key is set or
// removed. A file that cannot be read or is not a JSON object is moved aside
// ("preferences.json.bad", then ".bad.1", ... so no earlier copy is
// overwritten), logged, and the store starts empty; wasReset() tells.
// User-interface thread only.

#include "core/error.h"
#include "core/file_failure.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QThreadPool;

namespace solvane {

class PreferenceStoreError : public Error {
 public:
  explicit PreferenceStoreError(QString message, FileFailure failure = FileFailure::other)
      : Error(std::move(message)), failure_(failure) {}
  // Why the file could not be written.
  [[nodiscard]] FileFailure failure() const { return failure_; }
  void raise() const override { throw *this; }
  [[nodiscard]] PreferenceStoreError *clone() const override { return new PreferenceStoreError(*this); }

 private:
  FileFailure failure_;
};

using PreferenceValue = std::variant<bool, qint64, QString, QStringList>;

class PreferenceStore {
 public:
  static constexpr char kFileName[] = "preferences.json";

  // The store of the program: kFileName in the application-support folder.
  // Fails with PreferenceStoreError when that folder cannot be resolved.
  [[nodiscard]] static std::shared_ptr<PreferenceStore> open();
  // A store at an explicit file. A missing, unreadable or malformed file reads
  // as an empty store (the last two moved aside).
  [[nodiscard]] static std::shared_ptr<PreferenceStore> load(const QString &filePath);

  ~PreferenceStore();
  PreferenceStore(const PreferenceStore &) = delete;
  PreferenceStore &operator=(const PreferenceStore &) = delete;

  [[nodiscard]] const QString &filePath() const { return path_; }

  // Whether loading found an unreadable or malformed file and started empty.
  [[nodiscard]] bool wasReset() const { return wasReset_; }
  // wasReset() the first time only, so the user is told once.
  [[nodiscard]] bool takeResetNotice();

  [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
  [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
  [[nodiscard]] std::optional<QString> getString(const QString &key) const;
  [[nodiscard]] std::optional<QStringList> getStringList(const QString &key) const;
  // The value with whatever type it was stored with.
  [[nodiscard]] std::optional<PreferenceValue> value(const QString &key) const;
  [[nodiscard]] bool contains(const QString &key) const { return values_.contains(key); }
  [[nodiscard]] QStringList keys() const;

  QFuture<void> setBool(const QString &key, bool value);
  QFuture<void> setInt(const QString &key, qint64 value);
  QFuture<void> setString(const QString &key, const QString &value);
  QFuture<void> setStringList(const QString &key, const QStringList &value);
  QFuture<void> setValue(const QString &key, const PreferenceValue &value);
  QFuture<void> remove(const QString &key);
  // Sets (a value) or removes (none) several keys with one write, so the
  // file holds all of the changes or none of them.
  QFuture<void> update(const std::vector<std::pair<QString, std::optional<PreferenceValue>>> &changes);

  // Changes that must land although the program may be killed before
  // update() writes them (a restore's settings, whose database part commits
  // first) wait in a side file beside the store. stageUpdate writes them
  // whole and yields the side file's name, or fails with
  // PreferenceStoreError; the store itself is not changed.
  QFuture<QString> stageUpdate(
      const std::vector<std::pair<QString, std::optional<PreferenceValue>>> &changes);
  // The names of the side files there are.
  [[nodiscard]] QStringList stagedUpdates() const;
  // update() with a side file's changes; the file is removed once they are
  // in the store's file. Fails when it cannot be read (it stays) or the
  // write fails (it stays for another try).
  QFuture<void> applyStaged(const QString &name);
  void dropStaged(const QString &name) const;

  // Waits until every write issued so far has finished (tests, shutdown).
  void waitForWrites() const;

 private:
  explicit PreferenceStore(QString path);
  // `thenRemove`: a side file to remove once the values are in the file.
  QFuture<void> persist(const QString &thenRemove = {});
  [[nodiscard]] QString stagedPath(const QString &name) const;
  // The in-memory part of update().
  void change(const std::vector<std::pair<QString, std::optional<PreferenceValue>>> &changes);
  [[nodiscard]] QByteArray text() const;

  // Forgets a value the store does not model once its key is written.
  void dropUnmodelled(const QString &key) { unmodelled_.erase(key); }

  QString path_;
  std::map<QString, PreferenceValue> values_;
  std::map<QString, std::string> unmodelled_;  // key -> the value's JSON text
  bool wasReset_ = false;
  bool resetNoticeTaken_ = false;
  // The text of the last write and how it went; a text equal to one that
  // reached the file is not written again.
  enum WriteState { kPending, kWritten, kFailed };
  QByteArray lastText_;
  std::shared_ptr<std::atomic<int>> lastWrite_ = std::make_shared<std::atomic<int>>(kFailed);
  std::unique_ptr<QThreadPool> writer_;  // one thread, so writes land in order
};

}  // namespace solvane
