#pragma once

// Pens and brushes of page objects, from the record's colour references (0x00BBGGRR, -1 = none),
// widths in page units and line styles. Figures are aliased, as on the device contexts the
// lectures were made for.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QRect>

#include <cstdint>
#include <functional>
#include <list>

#include "player/document/draw_context.h"
#include "player/document/object_record.h"

class QPainter;

namespace halvio {

inline constexpr std::int32_t kNoColor = -1;

// The low three bytes of a colour reference; the high byte selects palettes there and is ignored.
QColor ColorFromColorRef(std::int32_t color);

// The line pen of lines, ellipses and rectangles: a null pen when the line colour is -1; otherwise
// the line style (0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 null, anything else solid)
// in the line colour, width times widthScale device pixels (0 or less: one pixel). As there, only
// one-pixel pens are dashed: wider styled pens draw solid. Round ends and joins as the solid pens
// there have them; dashed pens end flat so that dots stay dots.
QPen LinePen(const ObjectRecord& record, int widthScale);
// A solid pen of the colour (null for -1) and the width, scaled as above.
QPen SolidPen(std::int32_t color, std::int32_t width, int widthScale);
// Fill -1 is hollow, any other colour solid.
QBrush FillBrush(std::int32_t color);

// The rectangle to hand QPainter::drawRect or drawEllipse for a figure with corners a and b (in any
// order) so that it covers the pixels GDI's Rectangle and Ellipse cover: min .. max - 1 on each
// axis, the pen's outline on that boundary; without a pen the fill stops one pixel short of the
// right and bottom edges, as there. Null when the figure has no area. Corners are held to the
// device limits (view_transform.h).
QRect FigureRect(QPoint a, QPoint b);

// Selects pen and brush into painter for one figure, aliased; the caller saves and restores the
// painter around it.
void SelectStyle(QPainter& painter, const QPen& pen, const QBrush& brush);

// A figure that Qt strokes on its slow path (wide or dashed pens), drawn once into a picture of its
// own and copied from there while nothing about it changes. The copy covers the same pixels with the
// same colours as drawing it in place: figures are aliased and opaque, and the rasteriser gives the
// same pixels for an integer shift as long as the whole figure lies inside the device (one-pixel
// dashes cut at a device edge start their pattern afresh there) and its clip. Figures that do not,
// and painters that are not plain raster ones, or that are scaled, rotated, translucent or composed
// otherwise, get the figure drawn in place.
class FigureSprite {
public:
    // Draws the figure with the painter's pen and brush, in the painter's coordinates.
    using Paint = std::function<void(QPainter& painter)>;
    // Whether a figure with this pen is worth keeping: Qt draws one-pixel solid pens fast itself.
    static bool Worth(const QPen& pen);
    // Paints the figure through paint with pen and brush (aliased) into painter, from the kept
    // picture while pen, brush and geometry (the points that place the figure, which it does not
    // leave by more than the pen) are those it was kept for. Pen and brush are selected into
    // painter when it is drawn in place; the caller saves and restores the painter around this.
    void Draw(QPainter& painter, const QPen& pen, const QBrush& brush, const QPolygon& geometry,
              const Paint& paint);
    void Forget();

    // All kept pictures together stay within a budget: past it the least recently drawn are
    // forgotten (and drawn again when next needed), so a long lecture browsed page by page does
    // not keep a picture of every wide figure it showed.
    static constexpr std::int64_t kBudgetBytes = 64 << 20;
    static std::int64_t KeptBytes();

    FigureSprite() = default;
    ~FigureSprite();
    // A copy starts with nothing kept.
    FigureSprite(const FigureSprite&) {}
    FigureSprite& operator=(const FigureSprite& other) {
        if (this != &other) Forget();
        return *this;
    }

private:
    friend class SpriteBudget;
    bool listed_ = false;
    std::list<FigureSprite*>::iterator lruPos_;
    QImage picture_;
    QPoint origin_;  // the picture's top-left in the painter's coordinates
    QPen pen_;
    QBrush brush_;
    QPolygon geometry_;
};

// Rectangles and ellipses: the figure of the record's rectangle (20 units lower with on-screen
// flag 0) with the line pen and the fill brush, on the screen or the printer as dc says; the
// painter's pen and brush are restored afterwards. A figure without area draws nothing.
// With a sprite, figures with slow pens are kept in it (FigureSprite).
using FigurePainter = void (*)(QPainter& painter, const QRect& figure);
void DrawFigure(DrawContext& dc, const ObjectRecord& record, int onScreen, FigurePainter paint,
                FigureSprite* sprite = nullptr);

}  // namespace halvio
