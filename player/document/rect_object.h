#pragma once

// A rectangle; also the base of text boxes.

#include "player/document/draw_object.h"

namespace halvio {

class CRectObject : public CDrawObject {
public:
    CRectObject();

protected:
    explicit CRectObject(ObjectKind kind);
};

}  // namespace halvio
