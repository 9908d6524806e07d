/*
 * Draws a picture file into its record's rectangle and puts off decoding until the picture is
 * first needed. LoadPicture only resolves the path; EnsurePicture, called by Draw and image(),
 * passes it to image_ once. A LoadPicture call must therefore come after Load and before drawing,
 * or there is no picture to show.
 */
#include "player/document/image_object.h"

#include <cstdint>

#include "platform/codepage.h"
#include "player/document/view_transform.h"

namespace halvio {

CImageObject::CImageObject() : CDrawObject(ObjectKind::Image) {}

CImageObject::CImageObject(ObjectKind kind) : CDrawObject(kind) {}

bool CImageObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CDrawObject::Load(in, ctx)) return false;
    // The record may now name another file, so the old path and picture are dropped until
    // LoadPicture runs again.
    ForgetPicture();
    return true;
}

void CImageObject::ForgetPicture() {
    image_.Free();
    pictureTried_ = false;
    picturePath_.clear();
}

void CImageObject::LoadPicture(FolderLookup& lookup) {
    ForgetPicture();
    if (lookup.folder().isEmpty() || record().fileName.empty()) return;
    picturePath_ = lookup.Resolve(Cp949ToQString(record().fileName));
}

void CImageObject::LoadPicture(const QString& folder) {
    FolderLookup lookup(folder);
    LoadPicture(lookup);
}

void CImageObject::EnsurePicture() const {
    if (pictureTried_) return;
    // Set before the attempt, so a file that fails to load is not tried again on every draw;
    // ForgetPicture clears it.
    pictureTried_ = true;
    if (!picturePath_.isEmpty()) image_.ImageLoad(picturePath_);
}

const CImage& CImageObject::image() const {
    EnsurePicture();
    return image_;
}

void CImageObject::Draw(DrawContext& dc, int onScreen) {
    if (!dc.painter) return;
    EnsurePicture();
    const ViewTransform t = ViewTransform::ForDraw(dc);
    const PageRect& r = record().rect;
    std::int64_t x, y, cx, cy;
    if (t.printing()) {
        const PrinterMetrics& m = t.print();
        // Widened to 64 bits first so that large coordinates do not overflow before the limit
        // check. With scaleX 4, left 10 and right 110 give x 40 and cx 400.
        x = std::int64_t{r.left} * m.scaleX();
        y = std::int64_t{r.top} * m.scaleY() + PrinterMetrics::kOffsetY;
        cx = (std::int64_t{r.right} - r.left) * m.scaleX();
        cy = (std::int64_t{r.bottom} - r.top) * m.scaleY();
    } else {
        if (!image_.IsLoaded()) return;
        const WideRect w = DrawRectOf(r, t, onScreen);
        x = t.X(w.left);
        y = t.Y(w.top);
        // The size is the distance between the mapped edges, so the far edge lands exactly where
        // the transform puts it.
        cx = std::int64_t{t.X(w.right)} - x;
        cy = std::int64_t{t.Y(w.bottom)} - y;
    }
    // A picture reaching beyond the device limits would be magnified past anything shown.
    if (!WithinDevice(x) || !WithinDevice(y) || !WithinDevice(x + cx) || !WithinDevice(y + cy)) return;
    image_.PaintImage(static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx), static_cast<int>(cy),
                      dc.painter, 1);
}

int CImageObject::HitTest(const DrawContext& dc, int x, int y) const {
    // Tests the record's rectangle alone, so a hit test never triggers decoding.
    return EllipseHit(dc, record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
