#pragma once

// A picture painted into the rectangle. The file name names the picture in the lecture folder;
// Load only reads the record, LoadPicture finds the file (the document does that once the page is
// read, with the lookup shared by the whole lecture), and the picture is decoded when first needed
// (drawn or asked for) and then kept until the object is destroyed: a lecture's pictures are not
// all held decoded at once just because they were read. A picture that cannot be loaded paints
// nothing and is still hit-tested.

#include "platform/paths.h"
#include "player/document/draw_object.h"
#include "player/image/image.h"

namespace halvio {

class CImageObject : public CDrawObject {
public:
    CImageObject();

    // Reads the common record; the picture is not looked for (see LoadPicture). Reading again
    // forgets the picture found before.
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    // On the screen, when loaded: scaled into the zoomed rectangle. On the printer: into the
    // rectangle in print scales, loaded or not (an empty picture paints nothing).
    void Draw(DrawContext& dc, int onScreen) override;
    // The ellipse inscribed in the zoomed rectangle.
    int HitTest(const DrawContext& dc, int x, int y) const override;

    // Takes the picture of the record's file name from the lookup's folder (without regard to
    // case), replacing the loaded one; nothing is found without a folder.
    void LoadPicture(FolderLookup& lookup);
    // The same for one object: lists the folder anew.
    void LoadPicture(const QString& folder);
    // The picture file found by LoadPicture; empty when none was.
    const QString& picturePath() const { return picturePath_; }
    // The picture, decoded on first use.
    const CImage& image() const;

protected:
    explicit CImageObject(ObjectKind kind);

private:
    void EnsurePicture() const;
    void ForgetPicture();

    QString picturePath_;  // empty: none found
    mutable bool pictureTried_ = false;
    mutable CImage image_;
};

}  // namespace halvio
