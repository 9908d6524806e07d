/*
 * Keeps a line's points in their own coordinates and converts them each time they are needed.
 * Place works out one axis, and PagePoint, Draw and ViewBounds all go through it with the current
 * rectangle and scales, so changing either moves the figure without touching the stored points.
 * Draw then picks a sprite, a plain polyline or separately clipped segments, depending on the pen
 * and on how far the mapped points reach.
 */
#include "player/document/polyline_object.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/gdi_style.h"
#include "player/document/view_transform.h"

namespace halvio {

namespace {

// One axis of the placement: the divisor kept as a float, the quotient truncated. Where the
// divisor is zero or infinite there is no place inside the extent: the edge stands in for it.
std::int64_t Place(std::int32_t value, std::int32_t scale, std::int32_t origin, std::int32_t end) {
    // Taken in double because the difference of two int32 edges can overflow int32. It is negative
    // when the edges are swapped, which mirrors the line.
    const double extent = double(end) - double(origin);
    if (extent == 0) return origin;
    // With scale 100 and edges 10 and 210 the divisor is 10000 / 200 = 50; a value of 130 gives
    // 2.6, cut to 2, and lands on 12.
    const float divisor = static_cast<float>(double(scale) * double(scale) / extent);
    if (divisor == 0) return origin;
    const float quotient = static_cast<float>(value) / divisor;
    if (!std::isfinite(quotient)) return origin;
    // Widened before the origin is added, so the sum cannot overflow; the callers bring it back
    // into the range of int.
    return std::int64_t{TruncToInt(quotient)} + origin;
}

}  // namespace

CPolylineObject::CPolylineObject() : CDrawObject(ObjectKind::Polyline) {}

bool CPolylineObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CDrawObject::Load(in, ctx)) return false;
    const std::int32_t count = in.ReadInt32();
    scaleA_ = in.ReadInt32();
    scaleB_ = in.ReadInt32();
    if (!in.ok()) return false;
    // Loading again replaces the old points instead of adding to them.
    points_.clear();
    if (count <= 0) return true;
    // Checked before anything is allocated for the points.
    if (static_cast<std::size_t>(count) > in.remaining() / 8) {
        // A point takes 8 bytes, so with 20 bytes left a count of 3 is refused. The reader is
        // marked as failed too, in line with the false result.
        in.Fail();
        return false;
    }
    points_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t x = in.ReadInt32();
        const std::int32_t y = in.ReadInt32();
        points_.emplace_back(x, y);
    }
    return in.ok();
}

void CPolylineObject::Save(ByteWriter& out, double lectureVersion) const {
    CDrawObject::Save(out, lectureVersion);
    // The count goes before the scales, in the order Load reads them.
    out.WriteInt32(static_cast<std::int32_t>(points_.size()));
    out.WriteInt32(scaleA_);
    out.WriteInt32(scaleB_);
    for (const QPoint& p : points_) {
        out.WriteInt32(p.x());
        out.WriteInt32(p.y());
    }
}

QPoint CPolylineObject::PagePoint(const QPoint& stored) const {
    const PageRect& r = record().rect;
    return QPoint(ClampToInt(Place(stored.x(), scaleA_, r.left, r.right)),
                  ClampToInt(Place(stored.y(), scaleB_, r.top, r.bottom)));
}

void CPolylineObject::Draw(DrawContext& dc, int) {
    if (!dc.painter || points_.size() < 2) return;
    const ViewTransform t = ViewTransform::ForDraw(dc);
    const PageRect& r = record().rect;
    QPolygon line;
    line.reserve(static_cast<qsizetype>(points_.size()));
    // One point outside the device limits is enough to send the whole line down the
    // segment-by-segment path.
    bool within = true;
    for (const QPoint& stored : points_) {
        const QPoint point =
            t.Map(Place(stored.x(), scaleA_, r.left, r.right), Place(stored.y(), scaleB_, r.top, r.bottom));
        within = within && WithinDevice(point.x()) && WithinDevice(point.y());
        line << point;
    }
    QPainter& p = *dc.painter;
    p.save();
    const QPen pen = SolidPen(record().lineColor, record().lineWidth, t.penScale());
    if (within && FigureSprite::Worth(pen)) {
        // Wide pens join and end round: the slowest figures on a page.
        sprite_.Draw(p, pen, Qt::NoBrush, line, [&line](QPainter& q) { q.drawPolyline(line); });
    } else if (within) {
        SelectStyle(p, pen, Qt::NoBrush);
        p.drawPolyline(line);
    } else {
        SelectStyle(p, pen, Qt::NoBrush);
        // Far beyond any view: each segment cut to the device limits (joins there are not seen).
        for (qsizetype i = 1; i < line.size(); ++i) {
            // Copies, because clipping moves the ends and the next segment must start from the
            // uncut point.
            QPoint a = line[i - 1], b = line[i];
            if (ClipToDevice(a, b)) p.drawLine(a, b);
        }
    }
    p.restore();
}

QRect CPolylineObject::ViewBounds(const DrawContext& dc) const {
    const ViewTransform t = ViewTransform::Screen(dc);
    const PageRect& r = record().rect;
    QPolygon line;
    for (const QPoint& stored : points_)
        line << t.Map(Place(stored.x(), scaleA_, r.left, r.right),
                      Place(stored.y(), scaleB_, r.top, r.bottom));
    // A negative width counts as 0, and a width of 5 grows the bounds by 7. The sum is made in 64
    // bits so that a huge stored width cannot overflow it.
    return GrowRect(line.boundingRect(), std::int64_t{std::max(0, record().lineWidth)} + 2);
}

// Tests the rectangle alone: the points are not consulted, so a place far from the line can still
// hit, and the context with its zoom is ignored.
int CPolylineObject::HitTest(const DrawContext&, int x, int y) const {
    return PageRectHit(record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
