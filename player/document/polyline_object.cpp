#include "player/document/polyline_object.h"

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"

namespace halvio {

CPolylineObject::CPolylineObject() : CDrawObject(ObjectKind::Polyline) {}

bool CPolylineObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CDrawObject::Load(in, ctx)) return false;
    const std::int32_t count = in.ReadInt32();
    scaleA_ = in.ReadInt32();
    scaleB_ = in.ReadInt32();
    if (!in.ok()) return false;
    points_.clear();
    if (count <= 0) return true;
    // Checked before anything is allocated for the points.
    if (static_cast<std::size_t>(count) > in.remaining() / 8) {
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
    out.WriteInt32(static_cast<std::int32_t>(points_.size()));
    out.WriteInt32(scaleA_);
    out.WriteInt32(scaleB_);
    for (const QPoint& p : points_) {
        out.WriteInt32(p.x());
        out.WriteInt32(p.y());
    }
}

}  // namespace halvio
