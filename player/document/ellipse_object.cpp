/*
 * Draws and hit-tests an ellipse by passing the common record to DrawFigure and EllipseHit; the
 * lambda supplies the shape, and sprite_ stays with the object between draws.
 */
#include "player/document/ellipse_object.h"

#include <QPainter>

#include "player/document/gdi_style.h"
#include "player/document/view_transform.h"

namespace halvio {

CEllipseObject::CEllipseObject() : CDrawObject(ObjectKind::Ellipse) {}

void CEllipseObject::Draw(DrawContext& dc, int onScreen) {
    DrawFigure(
        dc, record(), onScreen, [](QPainter& p, const QRect& figure) { p.drawEllipse(figure); }, &sprite_);
}

int CEllipseObject::HitTest(const DrawContext& dc, int x, int y) const {
    return EllipseHit(dc, record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
