#pragma once

// A rectangle; also the base of text boxes.

#include "player/document/draw_object.h"
#include "player/document/gdi_style.h"

namespace halvio {

class CRectObject : public CDrawObject {
public:
    CRectObject();

    // Line pen and fill brush; the mapped rectangle, corners in any order.
    void Draw(DrawContext& dc, int onScreen) override;
    // The ellipse inscribed in the zoomed rectangle: a rectangle's corners are not on it.
    int HitTest(const DrawContext& dc, int x, int y) const override;

protected:
    explicit CRectObject(ObjectKind kind);

private:
    FigureSprite sprite_;
};

}  // namespace halvio
