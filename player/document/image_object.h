#pragma once

// A picture painted into the rectangle. The file name names the picture in the lecture folder;
// Load loads it, and it is kept until the object is destroyed. A picture that cannot be loaded
// paints nothing and is still hit-tested.

#include "player/display/image.h"
#include "player/document/draw_object.h"

namespace halvio {

class CImageObject : public CDrawObject {
public:
    CImageObject();

    // Reads the common record, then loads the picture it names (looked up in ctx.lectureFolder
    // without regard to case; nothing is loaded without a folder).
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    // On the screen, when loaded: scaled into the zoomed rectangle. On the printer: into the
    // rectangle in print scales, loaded or not (an empty picture paints nothing).
    void Draw(DrawContext& dc, int onScreen) override;
    // The ellipse inscribed in the zoomed rectangle.
    int HitTest(const DrawContext& dc, int x, int y) const override;

    // Loads the picture of the record's file name from folder, replacing the loaded one.
    void LoadPicture(const QString& folder);
    const CImage& image() const { return image_; }

protected:
    explicit CImageObject(ObjectKind kind);

private:
    CImage image_;
};

}  // namespace halvio
