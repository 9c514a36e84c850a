#pragma once

// Keys that identify a channel across playlists, and the placeholder of a
// channel without a logo. Pure functions of their input; any text is accepted.

#include <QString>

#include <array>
#include <cstdint>

namespace solvane {

// The name key: lower-cased, without bracketed parts, resolutions and quality
// words, keeping only letters and digits of any script.
// "BBC One HD" -> "bbcone", "Sport 2 (1080p) [Geo]" -> "sport2", "HD" -> "".
[[nodiscard]] QString normalizeChannelName(const QString &name);

namespace detail {
// The name key computed literally with the four regular expressions of its
// definition; normalizeChannelName must give the same for any valid text.
[[nodiscard]] QString normalizeChannelNameByPatterns(const QString &name);
}  // namespace detail

// The guide-id key: the part before the first '@', trimmed and lower-cased.
// "BBCOne.uk@SD" -> "bbcone.uk".
[[nodiscard]] QString normalizeTvgId(const QString &tvgId);

// One or two upper-cased characters (code points) for a logo placeholder;
// "?" for a blank name. "BBC One HD" -> "BO", "CNN" -> "CN".
[[nodiscard]] QString channelInitials(const QString &name);

// The palette of colorForName, opaque ARGB.
inline constexpr std::array<std::uint32_t, 8> kNameColors = {
    0xFF2E7D6B, 0xFF5B4BB7, 0xFFB5523B, 0xFF2F6DB5, 0xFF9C3F7E, 0xFF7A8B2B, 0xFFB7862B, 0xFF3D8DA0,
};

// The same name always gives the same colour (ARGB), in every run.
[[nodiscard]] std::uint32_t colorForName(const QString &name);

// The layout breakpoint: a view at least 840 logical pixels wide.
[[nodiscard]] constexpr bool isWide(double width) noexcept { return width >= 840.0; }

}  // namespace solvane
