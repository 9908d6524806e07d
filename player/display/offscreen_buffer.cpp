#include "player/display/offscreen_buffer.h"

#include <cmath>

namespace halvio {

QPainter& COffscreenBuffer::Begin(const QRect& clipBox, qreal devicePixelRatio, const QColor& background) {
    if (painter_.isActive()) painter_.end();
    clipBox_ = clipBox;
    pixels_ = QSize(static_cast<int>(std::ceil(clipBox.width() * devicePixelRatio)),
                    static_cast<int>(std::ceil(clipBox.height() * devicePixelRatio)));
    // Kept as large as the largest box so far: a smaller update reuses its top-left part. The
    // format is the window's backing store's, so the copy is a plain block copy.
    if (image_.width() < pixels_.width() || image_.height() < pixels_.height() ||
        image_.devicePixelRatio() != devicePixelRatio) {
        image_ = QImage(pixels_.expandedTo(image_.size()), QImage::Format_RGB32);
        image_.setDevicePixelRatio(devicePixelRatio);
    }
    painter_.begin(&image_);
    painter_.fillRect(QRect(QPoint(0, 0), clipBox.size()), background);
    painter_.translate(-clipBox.topLeft());
    return painter_;
}

void COffscreenBuffer::CopyTo(QPainter& target) {
    if (painter_.isActive()) painter_.end();
    if (image_.isNull() || pixels_.isEmpty()) return;
    target.save();
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(clipBox_.topLeft(), image_, QRect(QPoint(0, 0), pixels_));
    target.restore();
}

}  // namespace halvio
