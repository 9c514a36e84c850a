#pragma once

// The Windows-only part of the program behind one small interface, with an
// implementation for other systems, so the program's start runs the same
// steps everywhere. No Qt here: the Windows implementation is cross-compiled
// with MinGW-w64 and tested on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace solvane::host {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect &) const = default;
};

// The main window: "Solvane" at (10, 10), 1280 x 720 logical pixels.
inline constexpr char16_t kMainWindowTitle[] = u"Solvane";
inline constexpr Rect kMainWindowRect{10, 10, 1280, 720};

// What the window system draws around a window's content.
struct Margins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The content rectangle `wanted` (its x and y counted from the corner of
// `area`) placed inside `area`, the screen less its panels, with `frame`
// around it: the offset is kept on both sides and the size cut to what is
// left, so no part of the window, its frame included, lies off the area.
[[nodiscard]] Rect fitInside(Rect wanted, Rect area, Margins frame = {});

// Logical pixels to device pixels at `dpi` (96 = scale 1): each product
// truncated toward zero, so 120 dpi turns 10 into 12, not 13.
[[nodiscard]] Rect scaleForDpi(Rect logical, unsigned dpi);

// The title bar for the stored "AppsUseLightTheme" value: dark exactly when
// it is 0; none (leave it as Windows draws it) when the value cannot be read.
[[nodiscard]] std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

// Longest argument converted; longer ones are cut to this many UTF-16 units.
inline constexpr std::size_t kMaxArgumentUnits = 0x7fff;

// An argument to UTF-8: absent gives "", at most kMaxArgumentUnits units are
// taken, and text that is not valid UTF-16 (an unpaired surrogate) gives "".
[[nodiscard]] std::string ToUtf8(const char16_t *text);

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // Writes go to the console of the parent process, or to a new console when
  // a debugger runs the program without one. Every failure is silent.
  virtual void attachConsole() = 0;
  // The main thread as a single-threaded COM apartment, and its release.
  virtual void initializeCom() = 0;
  virtual void uninitializeCom() = 0;
  // The command-line arguments in UTF-8, without the program name.
  virtual std::vector<std::string> arguments(int argc, char **argv) = 0;

  // Whether the program's top-level window is a native window of this layer
  // (the engine's window then goes inside it); otherwise the engine's own
  // window is the top-level window and the calls below do nothing.
  [[nodiscard]] virtual bool hasNativeWindow() const = 0;
  // Creates the hidden main window, scaled for the DPI of the monitor nearest
  // its origin, with the title bar of the system theme. `onClosed` runs once
  // when the user closed it. False when it cannot be created.
  virtual bool createMainWindow(const std::u16string &title, Rect logical,
                                std::function<void()> onClosed) = 0;
  // Puts the engine's native window in the main window's client area.
  virtual void setContent(std::uintptr_t nativeChild) = 0;
  // Shows the main window (after the engine's first frame: no empty flash).
  virtual bool show() = 0;
  // Brings the shown main window to the front (another start asked for it),
  // restoring it when minimised.
  virtual void raise() = 0;

  // Keeps the display and the system from sleeping while `on` (a channel or
  // a file plays). Call from the user-interface thread only: the state
  // belongs to the calling thread. Where this layer has no such lock (other
  // systems: the program asks the desktop itself) it does nothing.
  virtual void keepDisplayOn(bool on) = 0;
};

[[nodiscard]] std::unique_ptr<HostPlatform> createHostPlatform();

}  // namespace solvane::host
