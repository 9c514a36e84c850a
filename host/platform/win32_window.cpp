/*
 * Runs a native top-level window and supplies the Windows helpers around it for the theme setting,
 * command line and debug console. Create passes the object's pointer through CreateWindowExW;
 * WindowProc stores it in the window at WM_NCCREATE and from then on hands messages to
 * HandleMessage, until WM_DESTROY cuts the link. The handle is therefore set while CreateWindowExW
 * is still running. Closing by the user and Destroy called by the program meet in the same Destroy
 * method, which has to bear being entered twice. The window class and the count of window objects
 * are shared by all instances.
 */
#include "win32_window.h"

#include "host_platform.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>

namespace solvane::host {
namespace {

// Not in MinGW's dwmapi.h: the attribute that makes the title bar dark.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr int kIconResource = 101;

// Any failure, or a reported 0 that would scale the window to nothing, falls back to 96, which is
// scale 1. The horizontal value is enough because the effective DPI is the same on both axes.
unsigned dpiNear(POINT point) {
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  UINT dpiX = 96;
  UINT dpiY = 96;
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) {
    return 96;
  }
  return dpiX;
}

// Looked up at run time because older Windows versions lack the function; there the step is
// skipped. It has to be called while WM_NCCREATE is handled, which is where WindowProc does it.
void enableNonClientDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (user32 == nullptr) return;
  using Enable = BOOL(WINAPI *)(HWND);
  // GetProcAddress gives a generic function pointer; this is its real type.
  auto enable =
      reinterpret_cast<Enable>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  FreeLibrary(user32);
}

}  // namespace

std::optional<std::uint32_t> readAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // RRF_RT_REG_DWORD makes a value of another type fail, so it counts as unreadable instead of
  // being misread as a number.
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string> argumentsOfCommandLine(const wchar_t *commandLine) {
  int count = 0;
  wchar_t **list = CommandLineToArgvW(commandLine, &count);
  if (list == nullptr) return {};
  std::vector<std::string> out;
  // Entry 0 is the program name. An argument that ToUtf8 cannot convert stays in the list as an
  // empty string, so the later ones keep their positions.
  for (int i = 1; i < count; ++i) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    out.push_back(ToUtf8(reinterpret_cast<const char16_t *>(list[i])));
  }
  // CommandLineToArgvW returns the pointers and their text as one block, so a single LocalFree
  // releases it, after the texts have been copied.
  LocalFree(list);
  return out;
}

std::vector<std::string> CommandLineArguments() { return argumentsOfCommandLine(GetCommandLineW()); }

void OpenDebugConsole() {
  // This fails when the process already has a console; the streams are then left as they are.
  if (!AllocConsole()) return;
  FILE *unused = nullptr;
  // A stream that cannot be reopened stays without console output.
  if (freopen_s(&unused, "CONOUT$", "w", stdout) == 0) setvbuf(stdout, nullptr, _IONBF, 0);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) == 0) setvbuf(stderr, nullptr, _IONBF, 0);
  std::ios::sync_with_stdio();
}

// Counts Win32Window objects, not native windows: an object counts from its constructor on, before
// Create.
int Win32Window::liveWindows_ = 0;
bool Win32Window::classRegistered_ = false;

Win32Window::Win32Window() { ++liveWindows_; }

Win32Window::~Win32Window() {
  --liveWindows_;
  // The derived part is already gone here, so Destroy reaches the OnDestroy of this class and a
  // subclass is not told.
  Destroy();
}

bool Win32Window::Create(const std::wstring &title, POINT origin, SIZE size) {
  // Drops the window of an earlier call, with its OnDestroy notice, before a new one is made.
  Destroy();
  HINSTANCE module = GetModuleHandleW(nullptr);
  if (!classRegistered_) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::WindowProc;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
    // No background brush: nothing white is painted before the content draws.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    classRegistered_ = true;
  }
  Rect scaled = scaleForDpi({static_cast<int>(origin.x), static_cast<int>(origin.y),
                             static_cast<int>(size.cx), static_cast<int>(size.cy)},
                            dpiNear(origin));
  // The whole window, frame included, inside the monitor's work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT &work = monitor.rcWork;
    // At 144 dpi the main window's 10, 10, 1280 x 720 scales to 15, 15, 1920 x 1080; a work area
    // of 1920 x 1040 at 0, 0 then cuts it to 1890 x 1010. If the monitor cannot be queried, the
    // scaled rectangle is used uncut.
    scaled = fitInside(scaled, {work.left, work.top, work.right - work.left, work.bottom - work.top});
  }
  HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y,
                                scaled.width, scaled.height, nullptr, nullptr, module, this);
  if (window == nullptr) return false;
  ApplySystemTheme(window);
  // A subclass that answers false makes Create fail, but the native window exists until Destroy or
  // the destructor runs.
  return OnCreate();
}

// ShowWindow answers whether the window was visible before, which is 0 for
// the first show of a hidden window: the answer is whether it is shown now.
bool Win32Window::Show() {
  if (window_ == nullptr) return false;
  ShowWindow(window_, SW_SHOWNORMAL);
  return IsWindowVisible(window_) != 0;
}

void Win32Window::Destroy() {
  OnDestroy();
  if (window_ != nullptr) {
    HWND window = window_;
    // DestroyWindow sends WM_DESTROY before it returns, and its handler calls Destroy again. With
    // the member already null, that inner call does not destroy the handle a second time.
    window_ = nullptr;
    DestroyWindow(window);
  }
  if (liveWindows_ == 0 && classRegistered_) {
    UnregisterClassW(kClassName, nullptr);
    classRegistered_ = false;
  }
}

// Needs a created window, since SetParent with a null parent attaches the child to the desktop.
// The child is sized at once because the next WM_SIZE may be far off.
void Win32Window::SetContent(HWND content) {
  content_ = content;
  SetParent(content, window_);
  const RECT area = ClientArea();
  MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(content);
}

RECT Win32Window::ClientArea() const {
  RECT area{};
  GetClientRect(window_, &area);
  return area;
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
    auto *self = static_cast<Win32Window *>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enableNonClientDpiScaling(window);
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the
  // default handling.
  if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // The handle is already going: Destroy must not destroy it again.
      window_ = nullptr;
      // Messages still to come, such as WM_NCDESTROY, now bypass the object.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      Destroy();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const auto *suggested = reinterpret_cast<const RECT *>(lparam);
      // Windows suggests a rectangle already scaled for the new DPI. Taking it over leads to
      // WM_SIZE when the size changes, and that refits the content.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (content_ != nullptr) {
        const RECT area = ClientArea();
        MoveWindow(content_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (content_ != nullptr) SetFocus(content_);
      return 0;
    // This message serves as the cue to read the theme setting again.
    case WM_DWMCOLORIZATIONCOLORCHANGED: ApplySystemTheme(window); return 0;
    default: return DefWindowProcW(window_ != nullptr ? window_ : window, message, wparam, lparam);
  }
}

void Win32Window::ApplySystemTheme(HWND window) {
  const std::optional<bool> dark = darkTitleBarFor(readAppsUseLightTheme());
  if (!dark) return;
  const BOOL value = *dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof(value));
}

}  // namespace solvane::host
