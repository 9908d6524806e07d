#pragma once

// A video clip played in the lecture panel when its row fires. Right and bottom of the rectangle
// carry the requested window size (0, 0: the clip's own; -1, -1: maximised; -2, -2: doubled).

#include "player/document/draw_object.h"

namespace halvio {

class CVideoObject : public CDrawObject {
public:
    CVideoObject();
    int Property() const override;
};

}  // namespace halvio
