#pragma once

// An animated GIF shown in a child window of the display view, placed in unzoomed page units.

#include "player/document/draw_object.h"

namespace halvio {

class CGifObject : public CDrawObject {
public:
    CGifObject();
};

}  // namespace halvio
