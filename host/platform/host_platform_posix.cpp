// The host layer on systems other than Windows: no console to attach, no
// COM, arguments already in UTF-8, and the engine's own window is the main
// window (the toolkit scales it for the screen).

#include "host_platform.h"

namespace solvane::host {
namespace {

class PosixHostPlatform final : public HostPlatform {
 public:
  void attachConsole() override {}
  void initializeCom() override {}
  void uninitializeCom() override {}
  std::vector<std::string> arguments(int argc, char **argv) override {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
  }
  [[nodiscard]] bool hasNativeWindow() const override { return false; }
  bool createMainWindow(const std::u16string &, Rect, std::function<void()>) override { return true; }
  void setContent(std::uintptr_t) override {}
  bool show() override { return true; }
  void raise() override {}
  void keepDisplayOn(bool) override {}
};

}  // namespace

// The same rule as WideCharToMultiByte with WC_ERR_INVALID_CHARS.
std::string ToUtf8(const char16_t *text) {
  if (text == nullptr) return {};
  std::size_t length = 0;
  while (length < kMaxArgumentUnits && text[length] != 0) ++length;
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return {};
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::unique_ptr<HostPlatform> createHostPlatform() { return std::make_unique<PosixHostPlatform>(); }

}  // namespace solvane::host
