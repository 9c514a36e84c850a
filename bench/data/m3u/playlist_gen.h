#pragma once

// Generated playlists shaped like the large public ones: extended entries with
// quoted attributes, a share of player options, non-ASCII names and the same
// channel listed under several addresses.

#include <QByteArray>

#include <cstdint>

namespace solvane::bench {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return std::uint32_t(s_);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint64_t s_;
};

// `bytesPerEntry` pads the stream addresses to the size of real playlists
// (the public index averages about 260 bytes an entry, provider lists 300).
inline QByteArray generatePlaylist(int entries, int bytesPerEntry, std::uint64_t seed = 7) {
  static const char *const groups[] = {"News",        "Sports",  "Movies",    "Kids",  "Music;Entertainment",
                                       "Documentary", "General", "Religious", "Series"};
  static const char *const words[] = {"Channel", "Sport", "Cinema", "Kids", "Music", "World",
                                      "Nova",    "Prime", "Star",   "Hit",  "Info",  "Plus"};
  static const char *const countries[] = {"us", "uk", "fr", "de", "il", "ru", "es", "it"};
  static const char *const foreign[] = {"\xD7\xA2\xD7\xA8\xD7\x95\xD7\xA5 ",          // Hebrew
                                        "\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB ",  // Cyrillic
                                        ""};
  Rng rng(seed);
  QByteArray out;
  out.reserve(qsizetype(entries) * (bytesPerEntry + 40) + 64);
  out += "#EXTM3U x-tvg-url=\"https://guide.example.org/epg.xml.gz\"\n";
  for (int i = 0; i < entries; ++i) {
    const qsizetype entryStart = out.size();
    // Roughly one channel in three is listed twice.
    const int channel = int(rng.below(std::uint32_t(entries) * 2 / 3 + 1));
    const QByteArray word = words[channel % 12];
    const QByteArray num = QByteArray::number(channel);
    const QByteArray country = countries[channel % 8];
    out += "#EXTINF:-1 tvg-id=\"";
    out += word + num + '.' + country;
    out += "\" tvg-name=\"";
    out += word + ' ' + num;
    out += "\" tvg-logo=\"https://i.imgur.example/";
    out += QByteArray::number(rng.next(), 36);
    out += ".png\" group-title=\"";
    out += groups[channel % 9];
    out += "\",";
    out += foreign[channel % 3];
    out += word + ' ' + num;
    out += (i % 4 == 0) ? " (1080p)" : (i % 4 == 1) ? " [Geo-blocked]" : "";
    out += '\n';
    if (i % 10 == 0) out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)\n";
    out += "https://cdn";
    out += QByteArray::number(rng.below(40));
    out += ".stream-host.example.net/live/";
    out += word.toLower() + num;
    out += "/index.m3u8?token=";
    out += QByteArray::number(rng.next(), 16);
    out += QByteArray::number(i);
    const qsizetype used = out.size() - entryStart + 1;
    if (used + 5 < bytesPerEntry) {
      out += "&sig=";
      for (qsizetype k = used + 5; k < bytesPerEntry; ++k) out += char('a' + rng.below(26));
    }
    out += '\n';
  }
  return out;
}

}  // namespace solvane::bench
