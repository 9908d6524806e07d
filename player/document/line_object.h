#pragma once

// A straight line; the rectangle's corners are its two end points.

#include <QPoint>

#include <array>
#include <cstdint>

#include "player/document/draw_object.h"

namespace halvio {

class CLineObject : public CDrawObject {
public:
    CLineObject();

    // The line pen from (left, top) to (right, bottom).
    void Draw(DrawContext& dc, int onScreen) override;
    // A band of 5 page units on either side, as a quadrilateral whose slant depends on q (see
    // HitBand), zoomed, filled in alternate mode.
    int HitTest(const DrawContext& dc, int x, int y) const override;

    // The slant of the band: (P2.x - P1.x) / (P2.y - P1.y) truncated, P1 being the end with the
    // smaller x; 1 when both ends have the same y.
    static std::int64_t BandSlant(const PageRect& rect);
    // The band's four corners in page units (before zooming).
    static std::array<QPoint, 4> HitBand(const PageRect& rect);
};

}  // namespace halvio
