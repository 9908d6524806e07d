#pragma once

// A polyline: points stored in a coordinate space of its own, fitted into the rectangle by the two
// scales when drawn (x / (a * a / width) + left, likewise for y with b and the height).

#include <QPoint>

#include <cstdint>
#include <vector>

#include "player/document/draw_object.h"
#include "player/document/gdi_style.h"

namespace halvio {

class CPolylineObject : public CDrawObject {
public:
    CPolylineObject();

    std::int32_t scaleA() const { return scaleA_; }
    std::int32_t scaleB() const { return scaleB_; }
    const std::vector<QPoint>& points() const { return points_; }
    void SetScales(std::int32_t a, std::int32_t b) {
        scaleA_ = a;
        scaleB_ = b;
    }
    void SetPoints(std::vector<QPoint> points) { points_ = std::move(points); }

    // Own data: point count c, scale a, scale b, then c pairs (x, y). A negative count reads no
    // points; a count the bytes left cannot hold is malformed.
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    void Save(ByteWriter& out, double lectureVersion) const override;

    // Solid pen of the line colour and width (three times on the printer); the points placed in
    // the rectangle and mapped, joined in order. The line style and the on-screen flag take no
    // part. Fewer than two points draw nothing.
    void Draw(DrawContext& dc, int onScreen) override;
    // The unzoomed rectangle.
    int HitTest(const DrawContext& dc, int x, int y) const override;
    // The bounds of the placed points, grown by the pen.
    QRect ViewBounds(const DrawContext& dc) const override;

    // Where a stored point lies on the page: X = trunc(x / fx) + left with fx = a * a / width in
    // single precision, likewise Y with b and the height. A zero width or height (or scale) puts
    // the point on the left or top edge.
    QPoint PagePoint(const QPoint& stored) const;

private:
    std::int32_t scaleA_ = 0;
    std::int32_t scaleB_ = 0;
    std::vector<QPoint> points_;
    FigureSprite sprite_;
};

}  // namespace halvio
