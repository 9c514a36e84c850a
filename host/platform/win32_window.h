#pragma once

// The host's top-level Windows window: registers its class once, is created
// hidden and scaled for the monitor's DPI, follows the system's light or dark
// app theme in its title bar, keeps one child window filling its client area
// and, when asked, ends the message loop when it is closed.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace solvane::host {

// "AppsUseLightTheme" of the current user, or none when it cannot be read.
[[nodiscard]] std::optional<std::uint32_t> readAppsUseLightTheme();

// The arguments of a command line in UTF-8, without the program name; none
// when it cannot be split.
[[nodiscard]] std::vector<std::string> argumentsOfCommandLine(const wchar_t *commandLine);
// The same for this process (GetCommandLineW).
[[nodiscard]] std::vector<std::string> CommandLineArguments();

// Opens a new console and points the standard streams at it.
void OpenDebugConsole();

class Win32Window {
 public:
  // The window class name, the same text for registration, creation and
  // unregistration.
  static constexpr wchar_t kClassName[] = L"SOLVANE_HOST_WINDOW";

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window &) = delete;
  Win32Window &operator=(const Win32Window &) = delete;

  // Title, origin and size in logical pixels. A second call replaces the window.
  bool Create(const std::wstring &title, POINT origin, SIZE size);
  // Shows the window normally; true when it is visible afterwards.
  bool Show();
  void Destroy();
  void SetContent(HWND content);
  [[nodiscard]] RECT ClientArea() const;
  void SetQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
  [[nodiscard]] HWND GetHandle() const { return window_; }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Dark title bar exactly when apps use the dark theme; nothing when the
  // setting cannot be read.
  static void ApplySystemTheme(HWND window);

  // Whether the window class is registered now (tests).
  [[nodiscard]] static bool ClassRegistered() { return classRegistered_; }

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}

 private:
  bool quitOnClose_ = false;
  HWND window_ = nullptr;
  HWND content_ = nullptr;

  static int liveWindows_;
  static bool classRegistered_;
};

}  // namespace solvane::host
