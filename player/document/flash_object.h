#pragma once

// An SWF movie played in a window of its own when its row fires; right and bottom of the rectangle
// carry the requested window size. Also the base of web objects.

#include "player/document/draw_object.h"

namespace halvio {

class CFlashObject : public CDrawObject {
public:
    CFlashObject();
    int Property() const override;

protected:
    explicit CFlashObject(ObjectKind kind);
};

}  // namespace halvio
