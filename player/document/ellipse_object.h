#pragma once

// An ellipse inscribed in the rectangle.

#include "player/document/draw_object.h"

namespace halvio {

class CEllipseObject : public CDrawObject {
public:
    CEllipseObject();
};

}  // namespace halvio
