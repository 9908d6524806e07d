#pragma once

// ViewTransform: where page units land for one Draw or HitTest. On the screen each coordinate is
// multiplied by its axis's zoom factor in single precision and truncated toward zero; on the
// printer a page point (x, y) goes to (x * scaleX, y * scaleY + 300) with scale = trunc(3657.6 /
// pixels per inch). Drawing and hit testing both go through here, so a click lands where the
// object was painted. Results saturate at the limits of int: records come from files.

#include <QPoint>
#include <QRect>

#include <cstdint>

#include "player/document/draw_context.h"
#include "player/document/object_record.h"

class QPaintDevice;

namespace halvio {

// Truncation toward zero, clamped to int; NaN gives 0.
int TruncToInt(double value);
int ClampToInt(std::int64_t value);
// r grown by margin on every side, its edges held within int: objects of a page file may sit at
// the ends of the range.
QRect GrowRect(const QRect& r, std::int64_t margin);

class ViewTransform {
public:
    // The screen zoom of dc.
    static ViewTransform Screen(const DrawContext& dc);
    // The printer mapping of metrics.
    static ViewTransform Printer(const PrinterMetrics& metrics);
    // What a Draw uses: the printer mapping when dc carries printer metrics, else the screen zoom.
    static ViewTransform ForDraw(const DrawContext& dc);

    bool printing() const { return printing_; }
    // Pens are three times as wide on the printer.
    int penScale() const { return printing_ ? 3 : 1; }
    const PrinterMetrics& print() const { return print_; }

    int X(std::int64_t x) const;
    int Y(std::int64_t y) const;
    QPoint Map(std::int64_t x, std::int64_t y) const { return QPoint(X(x), Y(y)); }

private:
    bool printing_ = false;
    float zoomX_ = 1.0f;
    float zoomY_ = 1.0f;
    PrinterMetrics print_;
    int printScaleX_ = 1;
    int printScaleY_ = 1;
};

// Device coordinates that painting keeps within: Qt rasterises in fixed point, which ends near
// 2^25 pixels. Records come from files and zooms can be large; nothing visible lies beyond.
inline constexpr int kDeviceLimit = 1 << 24;
int ClampToDevice(int value);
bool WithinDevice(std::int64_t value);
// Cuts the segment a-b to the device limits, keeping its direction; false when nothing is left.
bool ClipToDevice(QPoint& a, QPoint& b);

// The metrics of a printing device (QPrinter, QPdfWriter, or an image standing in for one).
PrinterMetrics PrinterMetricsOf(const QPaintDevice& device);

// A page rectangle in 64 bits, so that moving it cannot overflow.
struct WideRect {
    std::int64_t left, top, right, bottom;
};
// The rectangle a Draw maps: on the screen with on-screen flag 0 its top and bottom move 20 units
// down; on the printer it is the record's.
WideRect DrawRectOf(const PageRect& rect, const ViewTransform& transform, int onScreen);

// The hit tests of page objects; (x, y) is a view point (scroll position added).
// Inside the ellipse inscribed in the zoomed rectangle, taken as GDI's elliptic regions are: the
// box spans pixels left .. right - 1 and top .. bottom - 1 (corners in any order), and a pixel is
// in when its centre is. Empty boxes hold nothing; the rectangle's corners are outside.
bool EllipseHit(const DrawContext& dc, const PageRect& rect, int x, int y);
// Inside the unzoomed rectangle: left <= x < right and top <= y < bottom, corners in any order.
bool PageRectHit(const PageRect& rect, int x, int y);

}  // namespace halvio
