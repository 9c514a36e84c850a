#pragma once

// Channel rows of a generated playlist with a health record for every
// address, and the next health publication: the same map with one record in
// twenty changed.

#include "data/channels/channel_merge.h"
#include "data/m3u/m3u_parser.h"
#include "data/m3u/playlist_gen.h"

#include <vector>

namespace solvane::bench {

struct GeneratedRows {
  std::vector<Channel> rows;
  HealthByUrl health;
  HealthByUrl nextHealth;
};

inline GeneratedRows generateRowsWithHealth(int count) {
  GeneratedRows out;
  const M3uPlaylist playlist = parseM3uBytes(generatePlaylist(count, 280, 11));
  Rng rng(3);
  static const char *const codes[] = {"ok", "ok", "ok", "slow", "dead", "geo_blocked", "unknown"};
  std::int64_t id = 0;
  out.rows.reserve(playlist.entries.size());
  for (const M3uEntry &e : playlist.entries) {
    Channel c;
    c.id = ++id;
    c.sourceId = 1 + id % 3;
    c.position = id;
    // A share without ids merge by name.
    c.setTexts(e.texts());
    if (id % 5 == 0) c.setTvgId(std::nullopt);
    c.groupTitle = e.groupTitle;
    c.country = e.country;
    c.userAgent = e.userAgent;
    out.rows.push_back(std::move(c));

    StreamHealthData h;
    h.url = e.url().toString();
    h.status = QString::fromLatin1(codes[rng.below(7)]);
    if (rng.below(4) != 0) {
      h.height = std::int64_t(360 * (1 + rng.below(6)));
      h.responseMs = std::int64_t(rng.below(8000));
    }
    h.checkedAt = QDateTime::fromSecsSinceEpoch(1700000000 + id, Qt::UTC);
    out.health.insert(h.url, h);
  }
  out.nextHealth = out.health;
  QStringList urls;
  for (auto rec = out.nextHealth.cbegin(); rec != out.nextHealth.cend(); ++rec) urls << rec.key();
  for (qsizetype n = 0; n < urls.size(); n += 20) {
    StreamHealthData &rec = out.nextHealth[urls[n]];
    rec.status = rec.status == QStringLiteral("ok") ? QStringLiteral("dead") : QStringLiteral("ok");
    rec.checkedAt = rec.checkedAt.addSecs(600);
  }
  return out;
}

}  // namespace solvane::bench
