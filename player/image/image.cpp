#include "player/image/image.h"

#include <QImageReader>
#include <QPainter>

CImage::~CImage() { Free(); }

int CImage::ImageLoad(const QString& path) {
    Free();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) return 0;
    // Painting from these two formats is a plain blit or a blend, never a conversion per paint.
    image_ = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
    return image_.isNull() ? 0 : 1;
}

int CImage::PaintImage(int x, int y, int cx, int cy, QPainter* painter, int flag) {
    if (flag == 0 || image_.isNull() || !painter || !painter->isActive() || cx <= 0 || cy <= 0) return 0;
    const QRect target(x, y, cx, cy);
    // On a screen scaled by two the picture is drawn at the device's pixels, not at the page's.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (target.size() == image_.size() && ratio == 1.0) {
        painter->drawImage(target.topLeft(), image_);
        return 1;
    }
    // Pages repaint at every position report with the same sizes, so the smoothly scaled copy is
    // kept for the last size instead of being scaled again each time. Only where the painter maps
    // pixels one to one but for the device's ratio (no scaling transform), and within a sane size.
    const bool plain = painter->transform().type() <= QTransform::TxTranslate && ratio >= 1.0;
    const QSize pixels(qRound(cx * ratio), qRound(cy * ratio));
    if (plain && qint64{pixels.width()} * pixels.height() <= kMaxCachedPixels) {
        if (scaled_.size() != pixels)
            scaled_ = image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
        painter->drawImage(target.topLeft(), scaled_);
        return 1;
    }
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    if (!smooth) painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, image_);
    if (!smooth) painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return 1;
}

void CImage::Free() {
    image_ = QImage();
    scaled_ = QImage();
}
