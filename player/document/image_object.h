#pragma once

// A picture painted into the rectangle. The file name names the picture in the lecture folder;
// the picture itself is loaded for drawing.

#include "player/document/draw_object.h"

namespace halvio {

class CImageObject : public CDrawObject {
public:
    CImageObject();

protected:
    explicit CImageObject(ObjectKind kind);
};

}  // namespace halvio
