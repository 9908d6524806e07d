#pragma once

// Pens and brushes of page objects, from the record's colour references (0x00BBGGRR, -1 = none),
// widths in page units and line styles. Figures are aliased, as on the device contexts the
// lectures were made for.

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QRect>

#include <cstdint>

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

// Rectangles and ellipses: the figure of the record's rectangle (20 units lower with on-screen
// flag 0) with the line pen and the fill brush, on the screen or the printer as dc says; the
// painter's pen and brush are restored afterwards. A figure without area draws nothing.
using FigurePainter = void (*)(QPainter& painter, const QRect& figure);
void DrawFigure(DrawContext& dc, const ObjectRecord& record, int onScreen, FigurePainter paint);

}  // namespace halvio
