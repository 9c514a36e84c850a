/*
 * Loads libmpv at run time and hands out its functions as a table of pointers. The first mpvApi
 * call runs load, which opens the library, fills the table through bind and checks the API
 * version; later calls reuse that outcome, good or bad. Failures travel as text in one error
 * string, which mpvApi turns into an exception.
 */
#include "media/mpv_api.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace solvane {
namespace {

#if defined(_WIN32)
constexpr const char *kLibrary = "libmpv-2.dll";
#else
constexpr const char *kLibrary = "libmpv.so.2";
#endif

// The table may be used only while error is empty; after a failure its pointers can be null.
struct Loaded {
  MpvApi api{};
  std::string error;
};

template <class F>
void bind(void *library, const char *name, F &slot, std::string &error) {
  // The first failure sticks: once error is set, later calls skip the look-up and store null, so
  // the message names the first missing function.
  void *symbol = error.empty() ? dlsym(library, name) : nullptr;
  if (symbol == nullptr && error.empty()) error = std::string(kLibrary) + " has no " + name;
  slot = reinterpret_cast<F>(symbol);
}

Loaded load() {
  Loaded out;
  // Local: its symbols stay out of the program's global look-up scope.
  // Not lazy: libmpv and most of the libraries it brings are linked to bind
  // at load time anyway (about four fifths of the bindings remain).
  void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Reading dlerror also clears it, so the text is fetched once and kept.
    const char *why = dlerror();
    out.error = std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown error");
    return out;
  }
  MpvApi &a = out.api;
  std::string &e = out.error;
  bind(library, "mpv_client_api_version", a.client_api_version, e);
  bind(library, "mpv_error_string", a.error_string, e);
  bind(library, "mpv_free", a.free, e);
  bind(library, "mpv_create", a.create, e);
  bind(library, "mpv_initialize", a.initialize, e);
  bind(library, "mpv_terminate_destroy", a.terminate_destroy, e);
  bind(library, "mpv_set_option", a.set_option, e);
  bind(library, "mpv_set_option_string", a.set_option_string, e);
  bind(library, "mpv_command", a.command, e);
  bind(library, "mpv_command_async", a.command_async, e);
  bind(library, "mpv_set_property", a.set_property, e);
  bind(library, "mpv_set_property_string", a.set_property_string, e);
  bind(library, "mpv_set_property_async", a.set_property_async, e);
  bind(library, "mpv_get_property", a.get_property, e);
  bind(library, "mpv_get_property_string", a.get_property_string, e);
  bind(library, "mpv_observe_property", a.observe_property, e);
  bind(library, "mpv_request_log_messages", a.request_log_messages, e);
  bind(library, "mpv_wait_event", a.wait_event, e);
  bind(library, "mpv_set_wakeup_callback", a.set_wakeup_callback, e);
  bind(library, "mpv_render_context_create", a.render_context_create, e);
  bind(library, "mpv_render_context_set_update_callback", a.render_context_set_update_callback, e);
  bind(library, "mpv_render_context_update", a.render_context_update, e);
  bind(library, "mpv_render_context_render", a.render_context_render, e);
  bind(library, "mpv_render_context_free", a.render_context_free, e);
  // The version check calls through the table, so a missing function must end the load before
  // that.
  if (!e.empty()) return out;
  const unsigned long version = a.client_api_version();
  // The major version is in the upper 16 bits and the minor in the lower: 0x20003 means 2.3. Only
  // the major must match the header's.
  if ((version >> 16) != MPV_CLIENT_API_VERSION >> 16) {
    e = "libmpv client API " + std::to_string(version >> 16) + "." + std::to_string(version & 0xffff) +
        " does not match the build's";
  }
  // The library stays loaded for the life of the process.
  return out;
}

}  // namespace

const MpvApi &mpvApi() {
  // Initialised once, even when threads race here. Because load returns its error instead of
  // throwing, a failed load is not retried and later calls throw the same message.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
  return loaded.api;
}

}  // namespace solvane
