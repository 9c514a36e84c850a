// The Windows layer on a real (wine) desktop: window creation and its
// messages, the theme value in the registry, COM, the command line.
#include "win32_window.h"
#include "host_platform.h"

#include <objbase.h>

#include <gtest/gtest.h>

namespace solvane::host {
namespace {

// The per-user key that holds the theme value; the Theme test writes to it in the real registry of
// the account that runs the tests.
const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The outer rectangle in screen coordinates, frame included. It stays all zeros if the call fails.
RECT windowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The quoted program path contains a space and must still count as one name. Quotes around an
// argument group it and are removed, so "b c" arrives as a single entry.
TEST(CommandLine, ArgumentsWithoutTheProgramName) {
  EXPECT_EQ(argumentsOfCommandLine(L"\"C:\\Program Files\\Solvane\\tovin.exe\" a \"b c\""),
            (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(argumentsOfCommandLine(L"tovin.exe"), std::vector<std::string>{});
}

// The execution state belongs to the calling thread, so the platform calls and the checks must run
// on the same one. The first check sets the same flags again, which leaves them for
// keepDisplayOn(false) to clear.
TEST(ScreenAwake, KeepsTheDisplayOnUntilReleased) {
  auto platform = createHostPlatform();
  platform->keepDisplayOn(true);
  // Setting the state again answers the one before it.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED),
            static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED));
  platform->keepDisplayOn(false);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

TEST(Com, MainThreadIsASingleThreadedApartment) {
  auto platform = createHostPlatform();
  platform->initializeCom();
  // A thread that is already single-threaded refuses the other model with RPC_E_CHANGED_MODE.
  // Asking for the same model answers S_FALSE, which still counts as an initialization and needs
  // the CoUninitialize below.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
  platform->uninitializeCom();
}

TEST(Theme, ReadsAppsUseLightTheme) {
  HKEY key = nullptr;
  // Opens the key if it exists and creates it otherwise, so the test also runs on a fresh profile.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  for (DWORD value : {0u, 1u}) {
    ASSERT_EQ(
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), 4),
        ERROR_SUCCESS);
    EXPECT_EQ(readAppsUseLightTheme(), std::optional<std::uint32_t>(value));
  }
  const wchar_t text[] = L"dark";
  RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof(text));
  EXPECT_EQ(readAppsUseLightTheme(), std::nullopt) << "another type is a failed read";
  // A missing value must read the same as one of the wrong type. It also leaves no test value
  // behind in the registry.
  RegDeleteValueW(key, L"AppsUseLightTheme");
  EXPECT_EQ(readAppsUseLightTheme(), std::nullopt);
  RegCloseKey(key);
}

TEST(Win32Window, CreatedHiddenAtTheScaledRectAndFollowsDpiChanges) {
  const unsigned dpi = GetDpiForSystem();
  {
    Win32Window window;
    ASSERT_TRUE(window.Create(L"Solvane", POINT{10, 10}, SIZE{1280, 720}));
    HWND handle = window.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(Win32Window::ClassRegistered());
    EXPECT_FALSE(IsWindowVisible(handle)) << "hidden until the first frame";
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the structure's size is filled in first.
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT &work = monitor.rcWork;
    // The order matters: the rectangle is scaled for the DPI first and then cut to the monitor's
    // work area, which leaves out the taskbar.
    const Rect expected = fitInside(scaleForDpi(kMainWindowRect, dpi),
                                    {work.left, work.top, work.right - work.left, work.bottom - work.top});
    const RECT r = windowRect(handle);
    EXPECT_EQ((Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}), expected);
    wchar_t title[32] = {};
    GetWindowTextW(handle, title, 32);
    EXPECT_EQ(std::wstring(title), L"Solvane");

    // The suggested rectangle of a DPI change is taken as it is.
    RECT suggested{40, 50, 40 + 1000, 50 + 600};
    // The low and high words of wParam carry the new DPI for both axes, and lParam points to the
    // suggested rectangle. SendMessageW returns after the message is handled, so the rectangle can
    // be read right away.
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    const RECT moved = windowRect(handle);
    EXPECT_EQ((Rect{moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top}),
              (Rect{40, 50, 1000, 600}));

    // A theme change message re-applies the title bar without failing.
    EXPECT_EQ(SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);

    // The child content fills the client area.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, handle, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // The child starts at 1 x 1, so a size equal to the client area can only come from being
    // resized as the window's content.
    window.SetContent(child);
    const RECT area = window.ClientArea();
    RECT childRect{};
    GetClientRect(child, &childRect);
    EXPECT_EQ(childRect.right, area.right);
    EXPECT_EQ(childRect.bottom, area.bottom);

    EXPECT_TRUE(window.Show()) << "the first show of the hidden window succeeds";
    EXPECT_TRUE(IsWindowVisible(handle));
  }
  // The block above has ended and destroyed the only window. Creating another one afterwards must
  // register the class anew.
  EXPECT_FALSE(Win32Window::ClassRegistered()) << "unregistered with the last window";
  Win32Window again;
  ASSERT_TRUE(again.Create(L"Solvane", POINT{10, 10}, SIZE{1280, 720}));
  EXPECT_TRUE(Win32Window::ClassRegistered());
}

TEST(Win32Window, ClosingEndsTheMessageLoopOnce) {
  bool closed = false;
  auto platform = createHostPlatform();
  ASSERT_TRUE(platform->createMainWindow(kMainWindowTitle, kMainWindowRect, [&closed] {
    // Fails if the callback runs a second time, which is the "once" of this test.
    EXPECT_FALSE(closed);
    closed = true;
    PostQuitMessage(0);
  }));
  ASSERT_TRUE(platform->show());
  // The platform object gives out no handle here, so the window is found by its class and title.
  HWND window = FindWindowW(Win32Window::kClassName, L"Solvane");
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  MSG message;
  int loops = 0;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error, and both end the loop. The limit of
  // 10000 messages ends a loop that would never quit, and the check for WM_QUIT below tells these
  // cases apart.
  while (GetMessageW(&message, nullptr, 0, 0) > 0 && ++loops < 10000) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace solvane::host
