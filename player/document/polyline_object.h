#pragma once

// A polyline: points stored in a coordinate space of its own, fitted into the rectangle by the two
// scales when drawn (x / (a * a / width) + left, likewise for y with b and the height).

#include <QPoint>

#include <cstdint>
#include <vector>

#include "player/document/draw_object.h"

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

private:
    std::int32_t scaleA_ = 0;
    std::int32_t scaleB_ = 0;
    std::vector<QPoint> points_;
};

}  // namespace halvio
