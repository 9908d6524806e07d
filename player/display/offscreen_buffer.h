#pragma once

// COffscreenBuffer: the picture a view paints into before one plain copy to the screen, so that a
// page never flickers. The buffer covers the area being painted (the clip box, in window pixels)
// and is kept between paints; Begin gives a painter whose coordinates are the target's.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

namespace halvio {

class COffscreenBuffer {
public:
    COffscreenBuffer() = default;
    COffscreenBuffer(const COffscreenBuffer&) = delete;
    COffscreenBuffer& operator=(const COffscreenBuffer&) = delete;

    // Starts painting the clip box (window pixels) of a target with this pixel ratio: the box is
    // filled with background and the painter maps window coordinates onto the buffer.
    QPainter& Begin(const QRect& clipBox, qreal devicePixelRatio, const QColor& background);
    // Ends painting and copies the buffer onto the target at the clip box.
    void CopyTo(QPainter& target);

    // The painted box's pixels, from the top-left of image().
    const QImage& image() const { return image_; }
    QSize pixels() const { return pixels_; }

private:
    QImage image_;
    QPainter painter_;
    QRect clipBox_;
    QSize pixels_;  // the part of image_ in use
};

}  // namespace halvio
