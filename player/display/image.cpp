/*
 * Holds one decoded picture and draws it, scaled if needed, into a rectangle of the caller's
 * painter; loading and painting return 1 on success, else 0.
 */
#include "player/display/image.h"

#include <QImageReader>
#include <QPainter>

CImage::~CImage() { Free(); }

int CImage::ImageLoad(const QString& path) {
    // Freed first, so a failed load leaves no picture rather than the previous one.
    Free();
    QImageReader reader(path);
    // A file with the wrong extension can still load.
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
    const bool scaled = target.size() != image_.size();
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    // The hint is set only when sizes differ and it was off, then cleared again, so the caller's
    // painter keeps its setting.
    if (scaled && !smooth) painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, image_);
    if (scaled && !smooth) painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return 1;
}

void CImage::Free() { image_ = QImage(); }
