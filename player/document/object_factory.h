#pragma once

// Kind code -> a new page object of that kind with its defaults, ready for Load.

#include <cstdint>
#include <memory>

#include "player/document/draw_object.h"

namespace halvio {

// Null for the codes that create no object: 0, 4, 14 and every value outside 1 to 16.
std::unique_ptr<CDrawObject> CreateDrawObject(std::int32_t kindCode);

}  // namespace halvio
