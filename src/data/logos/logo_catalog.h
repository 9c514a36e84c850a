#pragma once

#include "data/logos/logo_index.h"
#include "data/m3u/m3u_parser.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <vector>

namespace solvane {

class HttpClient;

namespace logodetail {
struct CatalogState;
}

// Paths of the public channel database's two lists on its host.
inline constexpr char16_t kLogoListPath[] = u"/api/logos.json";
inline constexpr char16_t kChannelListPath[] = u"/api/channels.json";

// Logos for playlist entries that lack one, from the public channel
// database's lists reduced to a LogoIndex and cached for 14 days in
// "logo_index_v2.json" in the application-support folder.
//
// Use on one thread (the UI thread). A load in flight keeps what it needs
// alive, so the catalogue may be destroyed while one runs.
class LogoCatalog {
 public:
  static constexpr std::chrono::hours kCacheMaxAge{14 * 24};

  // `host` is the database's address ("https://host"); the list paths are
  // appended to it. Defaults to the host of the built-in playlist index.
  explicit LogoCatalog(std::shared_ptr<HttpClient> client, QUrl host = defaultHost());
  LogoCatalog();  // with a client of its own from createHttpClient()
  ~LogoCatalog();
  LogoCatalog(const LogoCatalog &) = delete;
  LogoCatalog &operator=(const LogoCatalog &) = delete;

  [[nodiscard]] static QUrl defaultHost();
  [[nodiscard]] static QString cacheFilePath();

  // The entries in the same order, with a logo added where one was missing
  // and the index has one. Never fails for want of an index.
  QCoro::Task<std::vector<M3uEntry>> fillMissingLogos(std::vector<M3uEntry> entries);

  // The loaded index, loading it first when needed; null when no index could
  // be had. At most one load runs at a time and its callers share it; after
  // a failed load the next call tries again. Never fails.
  QFuture<std::shared_ptr<const LogoIndex>> get();

  // The logo for one entry by tvg id, else by tvg name or name.
  [[nodiscard]] static std::optional<QString> logoFor(const LogoIndex &index, const M3uEntry &entry);

  // Reads and decodes a cache file on a worker; fails when it is unreadable
  // or has the wrong shape.
  static QFuture<LogoIndex> readCache(const QString &file);

 private:
  std::shared_ptr<logodetail::CatalogState> state_;
};

}  // namespace solvane
