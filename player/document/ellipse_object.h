#pragma once

// An ellipse inscribed in the rectangle.

#include "player/document/draw_object.h"
#include "player/document/gdi_style.h"

namespace halvio {

class CEllipseObject : public CDrawObject {
public:
    CEllipseObject();

    // Line pen and fill brush; the ellipse in the mapped rectangle, corners in any order.
    void Draw(DrawContext& dc, int onScreen) override;
    // The ellipse inscribed in the zoomed rectangle.
    int HitTest(const DrawContext& dc, int x, int y) const override;

private:
    FigureSprite sprite_;
};

}  // namespace halvio
