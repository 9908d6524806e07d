#pragma once

// A picture painted into the rectangle. The file name names the picture in the lecture folder;
// Load finds it, and it is decoded when first needed (drawn or asked for) and then kept until the
// object is destroyed: a lecture's pictures are not all held decoded at once just because they
// were read. A picture that cannot be loaded paints nothing and is still hit-tested.

#include "player/image/image.h"
#include "player/document/draw_object.h"

namespace halvio {

class CImageObject : public CDrawObject {
public:
    CImageObject();

    // Reads the common record, then finds the picture it names (looked up in ctx.lectureFolder
    // without regard to case; nothing is loaded without a folder).
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    // On the screen, when loaded: scaled into the zoomed rectangle. On the printer: into the
    // rectangle in print scales, loaded or not (an empty picture paints nothing).
    void Draw(DrawContext& dc, int onScreen) override;
    // The ellipse inscribed in the zoomed rectangle.
    int HitTest(const DrawContext& dc, int x, int y) const override;

    // Takes the picture of the record's file name from folder, replacing the loaded one.
    void LoadPicture(const QString& folder);
    // The picture, decoded on first use.
    const CImage& image() const;

protected:
    explicit CImageObject(ObjectKind kind);

private:
    void EnsurePicture() const;

    QString picturePath_;  // empty: none found
    mutable bool pictureTried_ = false;
    mutable CImage image_;
};

}  // namespace halvio
