#pragma once

// The framing of the speech worker's pipes: each message is a 4-byte
// little-endian payload length, a 1-byte kind and the payload.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace solvane::speech {

enum class FrameKind : char {
  start = 'S',    // to the worker: the start message (JSON)
  samples = 'F',  // to the worker: float32 samples, 16 kHz mono
  stop = 'Q',     // to the worker: release everything and end
  ready = 'R',    // from the worker: set-up done (handshake)
  error = 'E',    // from the worker: set-up failed, UTF-8 text
  caption = 'C',  // from the worker: one cleaned caption, UTF-8
};

inline constexpr std::size_t kFrameHeader = 5;
// Larger frames are refused: nothing legitimate comes near it.
inline constexpr std::uint32_t kMaxFramePayload = 64u << 20;

inline std::string encodeFrame(FrameKind kind, std::string_view payload) {
  std::string out(kFrameHeader + payload.size(), '\0');
  const auto n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
  out[4] = static_cast<char>(kind);
  if (!payload.empty()) std::memcpy(out.data() + kFrameHeader, payload.data(), payload.size());
  return out;
}

inline std::uint32_t frameLength(const char *header) {
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
  return n;
}

}  // namespace solvane::speech
