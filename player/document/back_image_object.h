#pragma once

// A background picture: never clickable; the first one of a page can enlarge the page to its
// pixel size.

#include "player/document/image_object.h"

namespace halvio {

class CBackImageObject : public CImageObject {
public:
    CBackImageObject();

    // Never hit, whatever its link says.
    int HitTest(const DrawContext& dc, int x, int y) const override;
};

}  // namespace halvio
