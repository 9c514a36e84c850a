#pragma once

#include "core/error.h"
#include "data/db/rows.h"

#include <QByteArray>
#include <QDateTime>
#include <QException>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace solvane {

class AppDatabase;
class HttpClient;
class LogoCatalog;

// Catalogue id of the hidden source of replacement links; only the
// replacement finder writes its channels, and a refresh never downloads it.
inline const QString kReplacementsCatalogId = QStringLiteral("tovin-replacements");

// Why a source failed to load, in the order of their user messages.
// tooSlow: the download went on past its overall limit or fell below the
// client's speed floor; tooManyRedirects: more redirects than the client
// follows (a loop); unsafeRedirect: a redirect to an address that is not
// http or https (file:, data:).
enum class SourceErrorKind {
  network,
  http,
  notM3u,
  file,
  tooSlow,
  tooManyRedirects,
  unsafeRedirect,
  unknown
};

[[nodiscard]] QString sourceErrorKindName(SourceErrorKind kind);

class SourceLoadException : public Error {
 public:
  explicit SourceLoadException(SourceErrorKind kind, std::optional<int> status = std::nullopt);

  [[nodiscard]] SourceErrorKind kind() const noexcept { return kind_; }
  [[nodiscard]] std::optional<int> status() const noexcept { return status_; }
  // The code stored in sources.last_error: the kind's name, then ":" and the
  // status when there is one ("network", "http:404").
  [[nodiscard]] QString code() const;
  // "SourceLoadException(" + code + ")"
  [[nodiscard]] QString toString() const;
  // Reads a stored code back; an unknown kind name reads as unknown.
  [[nodiscard]] static std::optional<SourceLoadException> fromCode(const std::optional<QString> &code);

  void raise() const override { throw *this; }
  [[nodiscard]] SourceLoadException *clone() const override { return new SourceLoadException(*this); }

  bool operator==(const SourceLoadException &other) const {
    return kind_ == other.kind_ && status_ == other.status_;
  }

 private:
  SourceErrorKind kind_;
  std::optional<int> status_;
};

// Runs one source refresh and gives its channel count (the repository's
// refresh, or RefreshingSources.refresh so the source shows as refreshing).
using SourceRefresher = std::function<QCoro::Task<int>(std::int64_t)>;

// The one way to refresh a list of sources: in the given order, at most
// `parallel` (at least 1) at a time. A source's failure is already stored on
// its row, so the run passes over it and goes on; never fails.
QCoro::Task<void> refreshSources(std::vector<std::int64_t> ids, SourceRefresher refresh, int parallel = 3);

// Ids of the due sources (SourceRepository::isDue), in the given order.
[[nodiscard]] std::vector<std::int64_t> dueSourceIds(const std::vector<Source> &sources,
                                                     const QDateTime &now);

struct SourceRepositoryOptions {
  // Idle limit while a playlist downloads.
  std::chrono::milliseconds receiveTimeout{120'000};
  // Unset: the client's own.
  std::optional<std::chrono::milliseconds> connectTimeout;
  // A larger body is taken for a stream rather than a playlist.
  std::int64_t maxPlaylistBytes = 128LL * 1024 * 1024;
  // Limit of the whole download: a server that trickles bytes never trips
  // the idle limit, and would hold a refresh worker for hours.
  std::chrono::milliseconds totalTimeout{600'000};
};

// The life of playlist sources: adding, refreshing (download or local copy,
// parse, logos, store, stamp), deleting, due refreshes and the built-in
// catalogue. Keeps no rows of its own.
//
// Use on one thread (the UI thread). The database, and the repository
// itself, must outlive every operation started on it.
class SourceRepository {
 public:
  // `logos` null: a catalogue of its own; `client` null: a client of its own
  // from createHttpClient().
  explicit SourceRepository(AppDatabase &db, std::shared_ptr<LogoCatalog> logos = nullptr,
                            std::shared_ptr<HttpClient> client = nullptr,
                            SourceRepositoryOptions options = {});
  ~SourceRepository();
  SourceRepository(const SourceRepository &) = delete;
  SourceRepository &operator=(const SourceRepository &) = delete;

  [[nodiscard]] const std::shared_ptr<LogoCatalog> &logos() const { return logos_; }

  // Refreshes one source and gives its number of channels. Fails with
  // SourceLoadException after writing its code into last_error (and nothing
  // else); a missing row fails with the database's error and writes nothing.
  QCoro::Task<int> refresh(std::int64_t sourceId);

  // The playlist bytes of a source; fails with SourceLoadException.
  QCoro::Task<QByteArray> readBytes(Source source);

  // Inserts a URL source (the address trimmed) and gives its id; no refresh.
  QCoro::Task<std::int64_t> addUrlSource(QString name, QString address,
                                         std::optional<QString> catalogId = std::nullopt);
  // Inserts a file source and writes its local copy; gives its id; no refresh.
  QCoro::Task<std::int64_t> addFileSource(QByteArray bytes, QString name,
                                          std::optional<QString> catalogId = std::nullopt);
  // Deletes the row, its channels and its local copy.
  QCoro::Task<void> deleteSource(Source source);

  // Due: enabled, and never refreshed or at least refreshHours whole hours ago.
  [[nodiscard]] static bool isDue(const Source &source, const QDateTime &now);

  // Brings catalogue entries not in `handled` into the sources table; gives
  // the grown set.
  QCoro::Task<QSet<QString>> syncCatalog(QSet<QString> handled);
  // Switches on the disabled sources whose catalogue id is in `ids`; gives
  // those ids in source order.
  QCoro::Task<QStringList> enableCatalogLists(QSet<QString> ids);

  // The local-copy folder ("playlists" in the application-support folder),
  // created when missing; throws when it cannot be created.
  static QString playlistDir();

 private:
  QCoro::Task<int> load(const Source &source);

  AppDatabase &db_;
  std::shared_ptr<LogoCatalog> logos_;
  std::shared_ptr<HttpClient> client_;
  SourceRepositoryOptions options_;
};

}  // namespace solvane
