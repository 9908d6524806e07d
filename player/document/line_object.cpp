/*
 * Paints a line between two corners of a rectangle and hit-tests it with a four-cornered band
 * around it. Drawing maps the end points and clips them before painting; hit-testing builds the
 * band in page units and maps it afterwards, so the tolerance scales with the zoom.
 */
#include "player/document/line_object.h"

#include <QPainter>
#include <QPolygon>

#include "player/document/gdi_style.h"
#include "player/document/view_transform.h"

namespace halvio {

namespace {

constexpr std::int64_t kBand = 5;

struct Ends {
    std::int64_t x1, y1, x2, y2;
};

// Swaps whole end points, never single coordinates, which keeps the slope: (10, 0)-(0, 20) becomes
// (0, 20)-(10, 0).
Ends OrderedEnds(const PageRect& r) {
    if (r.left <= r.right) return {r.left, r.top, r.right, r.bottom};
    return {r.right, r.bottom, r.left, r.top};
}

}  // namespace

CLineObject::CLineObject() : CDrawObject(ObjectKind::Line) {}

void CLineObject::Draw(DrawContext& dc, int onScreen) {
    if (!dc.painter) return;
    const ViewTransform t = ViewTransform::ForDraw(dc);
    const WideRect r = DrawRectOf(record().rect, t, onScreen);
    QPoint a = t.Map(r.left, r.top), b = t.Map(r.right, r.bottom);
    if (!ClipToDevice(a, b)) return;
    QPainter& p = *dc.painter;
    p.save();
    SelectStyle(p, LinePen(record(), t.penScale()), Qt::NoBrush);
    p.drawLine(a, b);
    p.restore();
}

// The early 1 avoids a division by zero. Truncation matters too: (0, 0)-(10, 20) gives 10 / 20 =
// 0, so HitBand takes its second branch.
std::int64_t CLineObject::BandSlant(const PageRect& rect) {
    const Ends e = OrderedEnds(rect);
    if (e.y2 == e.y1) return 1;
    return (e.x2 - e.x1) / (e.y2 - e.y1);
}

std::array<QPoint, 4> CLineObject::HitBand(const PageRect& rect) {
    const Ends e = OrderedEnds(rect);
    const auto pt = [](std::int64_t x, std::int64_t y) { return QPoint(ClampToInt(x), ClampToInt(y)); };
    // The corners follow the outline in turn, so the sides do not cross. For (0, 0)-(20, 10) the
    // slant is 2 and they are (5, -5), (-5, 5), (15, 15), (25, 5).
    if (BandSlant(rect) > 0)
        return {pt(e.x1 + kBand, e.y1 - kBand), pt(e.x1 - kBand, e.y1 + kBand),
                pt(e.x2 - kBand, e.y2 + kBand), pt(e.x2 + kBand, e.y2 - kBand)};
    return {pt(e.x1 - kBand, e.y1 - kBand), pt(e.x1 + kBand, e.y1 + kBand), pt(e.x2 + kBand, e.y2 + kBand),
            pt(e.x2 - kBand, e.y2 - kBand)};
}

int CLineObject::HitTest(const DrawContext& dc, int x, int y) const {
    const ViewTransform t = ViewTransform::Screen(dc);
    QPolygon band;
    band.reserve(4);
    for (const QPoint& corner : HitBand(record().rect)) band << t.Map(corner.x(), corner.y());
    // Tested directly rather than through a region: a region of a huge band costs a row per pixel.
    return band.containsPoint(QPoint(x, y), Qt::OddEvenFill) ? 1 : 0;
}

}  // namespace halvio
