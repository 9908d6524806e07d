#include "player/document/ellipse_object.h"

#include <QPainter>

#include "player/document/gdi_style.h"
#include "player/document/view_transform.h"

namespace halvio {

CEllipseObject::CEllipseObject() : CDrawObject(ObjectKind::Ellipse) {}

void CEllipseObject::Draw(DrawContext& dc, int onScreen) {
    if (!dc.painter) return;
    const ViewTransform t = ViewTransform::ForDraw(dc);
    const WideRect r = DrawRectOf(record().rect, t, onScreen);
    const QRect figure = FigureRect(t.Map(r.left, r.top), t.Map(r.right, r.bottom));
    if (figure.isNull()) return;
    QPainter& p = *dc.painter;
    p.save();
    SelectStyle(p, LinePen(record(), t.penScale()), FillBrush(record().fillColor));
    p.drawEllipse(figure);
    p.restore();
}

int CEllipseObject::HitTest(const DrawContext& dc, int x, int y) const {
    return EllipseHit(dc, record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
