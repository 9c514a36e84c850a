#pragma once

#include "domain/graph/channel_providers.h"
#include "domain/providers/provider.h"

#include <QByteArray>

#include <cstddef>

namespace solvane::bench {

// A playlist of `entries` entries tagged as providers' are (tvg-id, tvg-name,
// logo, group and country); logo and stream addresses begin with `base`.
inline QByteArray taggedPlaylist(int entries, const QByteArray &base) {
  static const char *const groups[] = {"News", "Sports", "Movies", "Kids", "Music", "Documentary", "General"};
  static const char *const countries[] = {"US", "UK", "FR", "DE", "IL", "ES", "IT", "NL"};
  QByteArray out = "#EXTM3U\n";
  out.reserve(qsizetype(entries) * 300);
  for (int i = 0; i < entries; ++i) {
    const QByteArray n = QByteArray::number(i);
    out += "#EXTINF:-1 tvg-id=\"Channel" + n + ".example\" tvg-name=\"Channel " + n + "\" tvg-logo=\"" +
           base + "logos.example.net/channels/logo" + n + ".png\" group-title=\"" + groups[i % 7] +
           "\" tvg-country=\"" + countries[i % 8] + "\",Channel " + n + "\n";
    out += base + "streams.example.net/live/channel" + n +
           "/index.m3u8?token=" + QByteArray::number(i * 7919, 16) + "\n";
  }
  return out;
}

// Whether the merged list in `scope` was made from its latest row list, of
// `rows` rows.
inline bool mergedFromLatestRows(ProviderScope &scope, std::size_t rows) {
  const auto raw = scope.read(_rawChannelsProvider);
  const auto merged = scope.read(mergedChannelsProvider);
  if (!raw.hasValue() || raw.value()->size() != rows || !merged.hasValue()) return false;
  if (rows == 0) return true;
  if (merged.value()->empty()) return false;
  const Channel *first = raw.value()->data();
  const Channel *row = merged.value()->front()->links.front().channel.get();
  return row >= first && row < first + rows;
}

}  // namespace solvane::bench
