#include "player/document/gdi_style.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/document/view_transform.h"

namespace halvio {

namespace {

// Wider pens than this only take longer to stroke; nothing on a page is that large.
constexpr std::int64_t kMaxPenWidth = 32767;

// Larger figures are drawn in place: a page of them would keep a picture each.
constexpr std::int64_t kMaxSpritePixels = 512 * 512;

Qt::PenStyle PenStyleOf(std::int32_t lineStyle) {
    switch (lineStyle) {
        case 1:
            return Qt::DashLine;
        case 2:
            return Qt::DotLine;
        case 3:
            return Qt::DashDotLine;
        case 4:
            return Qt::DashDotDotLine;
        case 5:
            return Qt::NoPen;
        default:
            return Qt::SolidLine;
    }
}

QPen MakePen(Qt::PenStyle style, std::int32_t color, std::int32_t width, int widthScale) {
    if (color == kNoColor || style == Qt::NoPen) return QPen(Qt::NoPen);
    std::int64_t w = std::clamp<std::int64_t>(std::int64_t{width} * widthScale, 0, kMaxPenWidth);
    // One pixel either way; Qt strokes its cosmetic pen (width 0) along a much faster path.
    if (w == 1) w = 0;
    // Pens made from a style and a width, as lectures describe them, are dashed only when one
    // pixel wide; wider ones draw solid on the devices the lectures were made for.
    if (w > 1) style = Qt::SolidLine;
    QPen pen(ColorFromColorRef(color), static_cast<qreal>(w), style);
    pen.setCapStyle(style == Qt::SolidLine ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

QColor ColorFromColorRef(std::int32_t color) {
    const auto c = static_cast<std::uint32_t>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QPen LinePen(const ObjectRecord& record, int widthScale) {
    return MakePen(PenStyleOf(record.lineStyle), record.lineColor, record.lineWidth, widthScale);
}

QPen SolidPen(std::int32_t color, std::int32_t width, int widthScale) {
    return MakePen(Qt::SolidLine, color, width, widthScale);
}

QBrush FillBrush(std::int32_t color) {
    if (color == kNoColor) return QBrush(Qt::NoBrush);
    return QBrush(ColorFromColorRef(color));
}

QRect FigureRect(QPoint a, QPoint b) {
    const auto [l, r] = std::minmax({ClampToDevice(a.x()), ClampToDevice(b.x())});
    const auto [t, bottom] = std::minmax({ClampToDevice(a.y()), ClampToDevice(b.y())});
    if (l == r || t == bottom) return {};
    // QRect strokes one pixel more than its width: the right and bottom edges sit at max - 1.
    return QRect(QPoint(l, t), QPoint(r - 2, bottom - 2));
}

void SelectStyle(QPainter& painter, const QPen& pen, const QBrush& brush) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(pen);
    painter.setBrush(brush);
}

// The kept pictures in the order they were last drawn, oldest first, with their total size. Page
// objects are drawn on one thread (the view's, or a tool's main thread).
class SpriteBudget {
public:
    static SpriteBudget& Instance() {
        static SpriteBudget budget;
        return budget;
    }
    // sprite holds a picture now, or drew it again: it becomes the newest.
    void Touch(FigureSprite* sprite, std::int64_t oldBytes) {
        std::vector<FigureSprite*> evicted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sprite->listed_) {
                lru_.splice(lru_.end(), lru_, sprite->lruPos_);
                bytes_ -= oldBytes;
            } else {
                sprite->lruPos_ = lru_.insert(lru_.end(), sprite);
                sprite->listed_ = true;
            }
            bytes_ += sprite->picture_.sizeInBytes();
            while (bytes_ > FigureSprite::kBudgetBytes && lru_.front() != sprite) {
                FigureSprite* old = lru_.front();
                lru_.pop_front();
                old->listed_ = false;
                bytes_ -= old->picture_.sizeInBytes();
                evicted.push_back(old);
            }
        }
        for (FigureSprite* old : evicted) {
            old->picture_ = QImage();
            old->geometry_.clear();
        }
    }
    void Remove(FigureSprite* sprite) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sprite->listed_) return;
        lru_.erase(sprite->lruPos_);
        sprite->listed_ = false;
        bytes_ -= sprite->picture_.sizeInBytes();
    }
    std::int64_t bytes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

private:
    mutable std::mutex mutex_;
    std::list<FigureSprite*> lru_;
    std::int64_t bytes_ = 0;
};

FigureSprite::~FigureSprite() { SpriteBudget::Instance().Remove(this); }

std::int64_t FigureSprite::KeptBytes() { return SpriteBudget::Instance().bytes(); }

bool FigureSprite::Worth(const QPen& pen) {
    if (pen.style() == Qt::NoPen) return false;
    return pen.widthF() > 1 || pen.style() != Qt::SolidLine;
}

void FigureSprite::Forget() {
    SpriteBudget::Instance().Remove(this);
    picture_ = QImage();
    geometry_.clear();
}

void FigureSprite::Draw(QPainter& painter, const QPen& pen, const QBrush& brush, const QPolygon& geometry,
                        const Paint& paint) {
    // Round caps and joins reach half the pen beyond the points; a pixel more either way for the
    // rasteriser's rounding.
    const QRect bounds = GrowRect(geometry.boundingRect(),
                                  static_cast<std::int64_t>(std::ceil(std::min(pen.widthF(), 1e9))) + 2);
    const QTransform device = painter.deviceTransform();
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* target = painter.device();
    // Only whole figures: dashes cut at the edge of the device restart their pattern there, which a
    // copy of the whole figure would not. The clip does not do that, but is held to as well.
    const auto whollyInside = [&] {
        if (!target || device.type() > QTransform::TxTranslate || device.dx() != std::trunc(device.dx()) ||
            device.dy() != std::trunc(device.dy()))
            return false;
        const QRectF onDevice = device.mapRect(QRectF(bounds));
        if (!QRectF(0, 0, target->width(), target->height()).contains(onDevice)) return false;
        return !painter.hasClipping() || painter.clipBoundingRect().contains(QRectF(bounds));
    };
    const bool kept = engine && engine->type() == QPaintEngine::Raster &&
                      painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                      painter.opacity() == 1.0 && pen.color().alpha() == 255 &&
                      (brush.style() == Qt::NoBrush ||
                       (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255)) &&
                      std::int64_t{bounds.width()} * bounds.height() <= kMaxSpritePixels && whollyInside();
    if (!kept) {
        SelectStyle(painter, pen, brush);
        paint(painter);
        return;
    }
    if (picture_.isNull() || geometry_ != geometry || pen_ != pen || brush_ != brush) {
        const std::int64_t oldBytes = picture_.sizeInBytes();
        picture_ = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        picture_.fill(Qt::transparent);
        QPainter q(&picture_);
        q.translate(-bounds.topLeft());
        SelectStyle(q, pen, brush);
        paint(q);
        q.end();
        origin_ = bounds.topLeft();
        geometry_ = geometry;
        pen_ = pen;
        brush_ = brush;
        SpriteBudget::Instance().Touch(this, oldBytes);
    } else {
        SpriteBudget::Instance().Touch(this, picture_.sizeInBytes());
    }
    painter.drawImage(origin_, picture_);
}

void DrawFigure(DrawContext& dc, const ObjectRecord& record, int onScreen, FigurePainter paint,
                FigureSprite* sprite) {
    if (!dc.painter) return;
    const ViewTransform t = ViewTransform::ForDraw(dc);
    const WideRect r = DrawRectOf(record.rect, t, onScreen);
    const QRect figure = FigureRect(t.Map(r.left, r.top), t.Map(r.right, r.bottom));
    if (figure.isNull()) return;
    QPainter& p = *dc.painter;
    const QPen pen = LinePen(record, t.penScale());
    const QBrush brush = FillBrush(record.fillColor);
    p.save();
    if (sprite && FigureSprite::Worth(pen)) {
        sprite->Draw(p, pen, brush, QPolygon(figure), [&](QPainter& q) { paint(q, figure); });
    } else {
        SelectStyle(p, pen, brush);
        paint(p, figure);
    }
    p.restore();
}

}  // namespace halvio
