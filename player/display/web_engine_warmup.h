#pragma once

// Starting the web engine ahead of need. The first web page of a process waits for the engine to
// start, its page process to be made and, for a Flash window, the SWF player's module (14 MB of
// WebAssembly) to be fetched and compiled: seconds on a slow machine. PrewarmWebEngine does all of
// that in the background on a hidden Flash page, which the next Flash window then takes over, so
// that its movie starts at once. UI thread only.

#include "player/display/flash_scheme.h"

namespace halvio {

// Starts a hidden Flash page loading the host page and compiling the player, unless one is ready
// or under way. Cheap when called again. After a Flash window took the page over, the next one is
// prepared when that window goes. Does nothing when the SWF player is not installed.
void PrewarmWebEngine();

// Whether PrewarmWebEngine was called in this process.
bool WebEnginePrewarmed();

// Whether a prepared page is waiting with the player compiled (for measurements).
bool PreparedPageReady();

// A Flash page for a new window, owned by parent: the prepared one when there is one, else a new
// page that starts loading the host page now.
FlashPage* TakeFlashPage(QObject* parent);

}  // namespace halvio
