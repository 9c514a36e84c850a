#pragma once

// libmpv's entry points, opened at run time. The program starts without the
// hundred-odd libraries libmpv brings; they load when the media engine is
// first needed (the start opens it on a worker while the window comes up).

#include <mpv/client.h>
#include <mpv/render.h>

namespace solvane {

struct MpvApi {
  decltype(&::mpv_client_api_version) client_api_version;
  decltype(&::mpv_error_string) error_string;
  decltype(&::mpv_free) free;
  decltype(&::mpv_create) create;
  decltype(&::mpv_initialize) initialize;
  decltype(&::mpv_terminate_destroy) terminate_destroy;
  decltype(&::mpv_set_option) set_option;
  decltype(&::mpv_set_option_string) set_option_string;
  decltype(&::mpv_command) command;
  decltype(&::mpv_command_async) command_async;
  decltype(&::mpv_set_property) set_property;
  decltype(&::mpv_set_property_string) set_property_string;
  decltype(&::mpv_set_property_async) set_property_async;
  decltype(&::mpv_get_property) get_property;
  decltype(&::mpv_get_property_string) get_property_string;
  decltype(&::mpv_observe_property) observe_property;
  decltype(&::mpv_request_log_messages) request_log_messages;
  decltype(&::mpv_wait_event) wait_event;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
  decltype(&::mpv_render_context_create) render_context_create;
  decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
  decltype(&::mpv_render_context_update) render_context_update;
  decltype(&::mpv_render_context_render) render_context_render;
  decltype(&::mpv_render_context_free) render_context_free;
};

// Opens libmpv on the first call (from any thread; later calls wait for it)
// and checks that its client API is the one this program was built against.
// Throws std::runtime_error when the library, one of its functions or the
// API version is missing or wrong; every later call throws the same.
const MpvApi &mpvApi();

}  // namespace solvane
