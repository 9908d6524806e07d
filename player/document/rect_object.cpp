/*
 * Draws and hit-tests a rectangle through shared helpers, handing DrawFigure the shape as a
 * callback together with the object's own sprite.
 */
#include "player/document/rect_object.h"

#include <QPainter>

#include "player/document/gdi_style.h"
#include "player/document/view_transform.h"

namespace halvio {

CRectObject::CRectObject() : CDrawObject(ObjectKind::Rect) {}

// Lets a derived class reuse the drawing and hit test under its own kind.
CRectObject::CRectObject(ObjectKind kind) : CDrawObject(kind) {}

void CRectObject::Draw(DrawContext& dc, int onScreen) {
    DrawFigure(
        dc, record(), onScreen, [](QPainter& p, const QRect& figure) { p.drawRect(figure); }, &sprite_);
}

int CRectObject::HitTest(const DrawContext& dc, int x, int y) const {
    return EllipseHit(dc, record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
