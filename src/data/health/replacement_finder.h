#pragma once

// Looks for other stream addresses of channels whose every link was checked
// and failed, in two large public playlists, and keeps the ones it takes as
// the rows of the hidden replacement source. Channel merging folds each row
// into the channel it was found for, as one more link.

#include "data/channels/channel_merge.h"
#include "data/m3u/m3u_parser.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace solvane {

class AppDatabase;
class HttpClient;

inline const QString kReplacementsSourceName = QStringLiteral("Replacement links");

// The public playlists searched, in this order: the index of the world's free
// channels, then the free-to-air list.
[[nodiscard]] std::vector<QUrl> defaultPublicPlaylists();

struct ReplacementFinderOptions {
  std::vector<QUrl> playlists = defaultPublicPlaylists();
  std::chrono::milliseconds receiveTimeout{180'000};
  // A public playlist larger than this is passed over.
  std::int64_t maxPlaylistBytes = std::int64_t{128} * 1024 * 1024;
};

struct ReplacementResult {
  int searched = 0;
  // Each newly stored address and the key of the channel it was found for,
  // in the order found.
  std::vector<std::pair<QString, QString>> found;
};

class ReplacementFinder {
 public:
  ReplacementFinder(AppDatabase &database, std::shared_ptr<HttpClient> client,
                    ReplacementFinderOptions options = {});
  virtual ~ReplacementFinder() = default;

  // Fails only when the database fails; playlist problems are silent. Runs
  // of this process take turns, so each starts from what the last one stored.
  virtual QCoro::Task<ReplacementResult> run(MergedChannelList channels);
  // Creates the replacement source on first use.
  QCoro::Task<std::int64_t> sourceId();

 private:
  QCoro::Task<std::optional<std::vector<M3uEntry>>> download(QUrl url);

  AppDatabase &db_;
  std::shared_ptr<HttpClient> client_;
  ReplacementFinderOptions options_;
};

// Channels whose links all carry a status and none qualifies, in input order.
// Without rules a link qualifies when it is not broken.
[[nodiscard]] MergedChannelList channelsNeedingLinks(const MergedChannelList &channels,
                                                     const std::optional<QualityRules> &rules);

// At most four picks per channel, never an address in `known`; each pick is
// built on the channel's best link's row. Pairs of (entry to store, key).
[[nodiscard]] std::vector<std::pair<M3uEntry, QString>> pickReplacements(const MergedChannelList &channels,
                                                                         const std::vector<M3uEntry> &entries,
                                                                         const QSet<QString> &known);

[[nodiscard]] bool sameChannelByName(const M3uEntry &entry, const MergedChannel &channel);
// Two upper-case letters, or none.
[[nodiscard]] std::optional<QString> countryOf(const std::optional<QString> &tvgId,
                                               const std::optional<QString> &country);

}  // namespace solvane
