#pragma once

// A straight line; the rectangle's corners are its two end points.

#include "player/document/draw_object.h"

namespace halvio {

class CLineObject : public CDrawObject {
public:
    CLineObject();
};

}  // namespace halvio
