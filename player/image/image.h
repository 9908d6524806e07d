#pragma once

// CImage: a picture loaded from a file and painted scaled into rectangles (page pictures, the cover
// picture, the panel picture). It holds a QImage, not a QPixmap, so it is not bound to the GUI
// thread and works without a display.
//
// Calling order: construct, ImageLoad, any number of PaintImage calls, optionally Free and
// ImageLoad again. An empty object paints nothing, so callers may paint without testing.

#include <QImage>
#include <QString>

class QPainter;

class CImage {
public:
    CImage() = default;
    virtual ~CImage();

    // Loads the picture at path (absolute, or relative to the current folder), replacing the loaded
    // one. JPEG, PNG, BMP and GIF (its first frame), recognised by content whatever the name's
    // extension. Returns 1 when a picture is loaded; otherwise the object is left empty and 0 is
    // returned.
    int ImageLoad(const QString& path);

    // With a nonzero flag, paints the picture scaled to fill the rectangle at (x, y) of cx × cy
    // pixels. Flag 0, an empty object, a null or inactive painter, or a rectangle without area (cx
    // or cy zero or negative) paint nothing. Returns 1 when painted, else 0.
    int PaintImage(int x, int y, int cx, int cy, QPainter* painter, int flag);

    // Releases the picture; the object is empty afterwards.
    void Free();

    bool IsLoaded() const { return !image_.isNull(); }
    int Width() const { return image_.width(); }    // pixels; 0 when empty
    int Height() const { return image_.height(); }  // pixels; 0 when empty
    const QImage& Image() const { return image_; }

private:
    static constexpr qint64 kMaxCachedPixels = 16 * 1024 * 1024;

    QImage image_;
    QImage scaled_;  // image_ at the size of the last scaled paint
};
