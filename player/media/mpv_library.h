#pragma once

// libmpv, loaded when the first media player is made rather than with the program: it brings in
// some two hundred libraries (the codecs, filters, voices and renderers it may use) whose loading
// and set-up cost more than the rest of the player's start, and most lectures play only speech.

#include <mpv/client.h>
#include <mpv/render.h>

#include <QString>

namespace halvio {

// The client API's functions the media player calls.
struct MpvApi {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_get_property_string) get_property_string = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
};

// The loaded library's functions, loading it on the first call (any thread); null when it cannot
// be loaded or lacks one of them, with the reason in *why. It stays loaded.
const MpvApi* Mpv(QString* why = nullptr);

}  // namespace halvio
