// The host layer on Windows: console, COM, arguments and the native main
// window that the engine's window goes into.

#include "host_platform.h"
#include "win32_window.h"

#include <objbase.h>

namespace solvane::host {
namespace {

// The main window: tells the program when the user closed it.
class MainWindow final : public Win32Window {
 public:
  // The callback is stored and runs from OnDestroy, inside the handling of the window's
  // destruction.
  explicit MainWindow(std::function<void()> onClosed) : onClosed_(std::move(onClosed)) {}

 protected:
  // Win32Window::Destroy calls this first, and the WM_DESTROY that follows can call it again.
  // Clearing created_ before the callback keeps the second pass from reporting the close twice.
  // Create also starts with Destroy, but nothing is reported until OnCreate has run.
  void OnDestroy() override {
    if (created_ && onClosed_) {
      created_ = false;
      onClosed_();
    }
  }
  bool OnCreate() override {
    created_ = true;
    return true;
  }

 private:
  std::function<void()> onClosed_;
  bool created_ = false;
};

class WindowsHostPlatform final : public HostPlatform {
 public:
  void attachConsole() override {
    // Started from a console: write there. Started by a debugger without
    // one: open one. Otherwise none.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
  }
  void initializeCom() override { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void uninitializeCom() override { CoUninitialize(); }
  std::vector<std::string> arguments(int, char **) override { return CommandLineArguments(); }

  [[nodiscard]] bool hasNativeWindow() const override { return true; }
  // After a failure window_ is null again, so show answers false and setContent and raise do
  // nothing.
  bool createMainWindow(const std::u16string &title, Rect logical, std::function<void()> onClosed) override {
    window_ = std::make_unique<MainWindow>(std::move(onClosed));
    // wchar_t is 16 bits on Windows, so a copy unit by unit keeps surrogate pairs intact.
    const std::wstring wideTitle(title.begin(), title.end());
    if (!window_->Create(wideTitle, POINT{logical.x, logical.y}, SIZE{logical.width, logical.height})) {
      window_.reset();
      return false;
    }
    return true;
  }
  void setContent(std::uintptr_t nativeChild) override {
    if (window_) window_->SetContent(reinterpret_cast<HWND>(nativeChild));
  }
  bool show() override { return window_ && window_->Show(); }
  void raise() override {
    const HWND handle = window_ ? window_->GetHandle() : nullptr;
    if (handle == nullptr) return;
    // Bringing a minimised window to the front does not restore it, so that is done first.
    if (IsIconic(handle)) ShowWindow(handle, SW_RESTORE);
    SetForegroundWindow(handle);
  }
  // ES_CONTINUOUS makes the other flags last until the next call that carries it; alone it clears
  // the earlier request.
  void keepDisplayOn(bool on) override {
    (void)SetThreadExecutionState(on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED
                                     : ES_CONTINUOUS);
  }

 private:
  std::unique_ptr<MainWindow> window_;
};

}  // namespace

std::string ToUtf8(const char16_t *text) {
  if (text == nullptr) return {};
  int length = 0;
  while (static_cast<std::size_t>(length) < kMaxArgumentUnits && text[length] != 0) ++length;
  // WideCharToMultiByte treats a zero length as an error, so empty text is answered here.
  if (length == 0) return {};
  const auto *wide = reinterpret_cast<const wchar_t *>(text);
  // The first call only measures, the second writes. The length is explicit, so no terminator is
  // counted: the single unit U+00E9 gives size 2. An unpaired surrogate, even one left by the cut
  // at kMaxArgumentUnits, gives 0 and so an empty result.
  const int size =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
  if (size == 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, out.data(), size, nullptr, nullptr) ==
      0) {
    return {};
  }
  return out;
}

std::unique_ptr<HostPlatform> createHostPlatform() { return std::make_unique<WindowsHostPlatform>(); }

}  // namespace solvane::host
