/*
 * Opens libmpv at run time, looks up its functions by name and hands them out as one table. Mpv
 * runs Load a single time and keeps the outcome in a static Loaded, so after a failure later calls
 * get null and the same reason without another try.
 */
#include "player/media/mpv_library.h"

#include <dlfcn.h>

#include <mutex>

namespace halvio {

namespace {

struct Loaded {
    MpvApi api;
    bool ok = false;
    QString why;
};

template <typename Function>
bool Find(void* library, const char* name, Function* out, QString* why) {
    *out = reinterpret_cast<Function>(dlsym(library, name));
    if (!*out) *why = QStringLiteral("the media library lacks ") + QLatin1String(name);
    return *out != nullptr;
}

Loaded Load() {
    Loaded l;
    // The client API 2 library, as the build's headers describe it.
    void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes a function the library cannot resolve fail here rather than during playback;
    // RTLD_LOCAL keeps its symbols from resolving those of libraries loaded later.
    if (!library) {
        const char* error = dlerror();
        l.why = QStringLiteral("the media library cannot be loaded: ") +
                QString::fromLocal8Bit(error ? error : "libmpv.so.2");
        return l;
    }
    MpvApi& a = l.api;
    QString& why = l.why;
    // The chain stops at the first name not found, so why names that one and the fields after it
    // stay null; with ok false, Mpv withholds the table.
    l.ok = Find(library, "mpv_create", &a.create, &why) &&
           Find(library, "mpv_initialize", &a.initialize, &why) &&
           Find(library, "mpv_terminate_destroy", &a.terminate_destroy, &why) &&
           Find(library, "mpv_set_option_string", &a.set_option_string, &why) &&
           Find(library, "mpv_set_property_async", &a.set_property_async, &why) &&
           Find(library, "mpv_get_property", &a.get_property, &why) &&
           Find(library, "mpv_get_property_string", &a.get_property_string, &why) &&
           Find(library, "mpv_observe_property", &a.observe_property, &why) &&
           Find(library, "mpv_command_async", &a.command_async, &why) &&
           Find(library, "mpv_wait_event", &a.wait_event, &why) &&
           Find(library, "mpv_set_wakeup_callback", &a.set_wakeup_callback, &why) &&
           Find(library, "mpv_error_string", &a.error_string, &why) &&
           Find(library, "mpv_free", &a.free, &why) &&
           Find(library, "mpv_render_context_create", &a.render_context_create, &why) &&
           Find(library, "mpv_render_context_free", &a.render_context_free, &why) &&
           Find(library, "mpv_render_context_get_info", &a.render_context_get_info, &why) &&
           Find(library, "mpv_render_context_render", &a.render_context_render, &why) &&
           Find(library, "mpv_render_context_set_update_callback", &a.render_context_set_update_callback,
                &why) &&
           Find(library, "mpv_render_context_update", &a.render_context_update, &why);
    // Never unloaded: its threads and the players made with it may outlive any owner here.
    return l;
}

}  // namespace

const MpvApi* Mpv(QString* why) {
    static std::once_flag once;
    static Loaded loaded;
    // Threads arriving during the first call wait until Load has ended, so loaded can be read
    // afterwards without a lock.
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.ok && why) *why = loaded.why;
    return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace halvio
