/*
 * Maps page coordinates to device pixels for the screen or the printer, and provides the clipping
 * and hit tests that go with them. A transform comes from one of its factories, which sets the
 * mode that X and Y then branch on. Arithmetic runs in 64 bits or floating point and returns to
 * int through two clamping helpers, so extreme coordinates saturate instead of wrapping.
 */
#include "player/document/view_transform.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvio {

namespace {

constexpr double kPrintInchUnits = 3657.6;
constexpr int kOffScreenShift = 20;

// At 600 dpi, 3657.6 / 600 = 6.096 gives a scale of 6. A dpi of zero or less falls back to 1,
// which also avoids dividing by zero.
int PrintScale(int dpi) { return dpi > 0 ? TruncToInt(kPrintInchUnits / dpi) : 1; }

}  // namespace

int PrinterMetrics::scaleX() const { return PrintScale(dpiX); }
int PrinterMetrics::scaleY() const { return PrintScale(dpiY); }

int TruncToInt(double value) {
    // NaN passes through clamp unchanged, and casting it or an out-of-range double to int is
    // undefined, so both are dealt with before the cast.
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), lo, hi));
}

int ClampToInt(std::int64_t value) {
    return static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QRect GrowRect(const QRect& r, std::int64_t margin) {
    // Widened first: a left edge at the int minimum less a margin of 1 would overflow in 32 bits.
    return QRect(
        QPoint(ClampToInt(std::int64_t{r.left()} - margin), ClampToInt(std::int64_t{r.top()} - margin)),
        QPoint(ClampToInt(std::int64_t{r.right()} + margin), ClampToInt(std::int64_t{r.bottom()} + margin)));
}

ViewTransform ViewTransform::Screen(const DrawContext& dc) {
    ViewTransform t;
    t.zoomX_ = dc.zoomX;
    t.zoomY_ = dc.zoomY;
    return t;
}

ViewTransform ViewTransform::Printer(const PrinterMetrics& metrics) {
    ViewTransform t;
    t.printing_ = true;
    t.print_ = metrics;
    t.printScaleX_ = metrics.scaleX();
    t.printScaleY_ = metrics.scaleY();
    return t;
}

ViewTransform ViewTransform::ForDraw(const DrawContext& dc) {
    return dc.printer ? Printer(*dc.printer) : Screen(dc);
}

// The factors are single precision, as the view keeps them, and so is the product.
int ViewTransform::X(std::int64_t x) const {
    if (printing_) {
        // Both factors are ints well inside 32 bits: the product cannot overflow 64 bits.
        return ClampToInt(x * printScaleX_);
    }
    return TruncToInt(static_cast<float>(x) * zoomX_);
}

int ViewTransform::Y(std::int64_t y) const {
    if (printing_) return ClampToInt(y * printScaleY_ + PrinterMetrics::kOffsetY);
    return TruncToInt(static_cast<float>(y) * zoomY_);
}

int ClampToDevice(int value) { return std::clamp(value, -kDeviceLimit, kDeviceLimit); }

bool WithinDevice(std::int64_t value) { return value >= -kDeviceLimit && value <= kDeviceLimit; }

bool ClipToDevice(QPoint& a, QPoint& b) {
    if (WithinDevice(a.x()) && WithinDevice(a.y()) && WithinDevice(b.x()) && WithinDevice(b.y())) return true;
    // Liang-Barsky against the square of the limits.
    const double x0 = a.x(), y0 = a.y(), dx = double(b.x()) - x0, dy = double(b.y()) - y0;
    double t0 = 0, t1 = 1;
    // Narrows t0 .. t1, the kept fractions of the way from a to b, by one edge. Zero p runs
    // parallel to it, negative p enters and raises t0, positive p leaves and lowers t1.
    const auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    const double lim = kDeviceLimit;
    if (!edge(-dx, x0 + lim) || !edge(dx, lim - x0) || !edge(-dy, y0 + lim) || !edge(dy, lim - y0))
        return false;
    // From (0, 0) to (2^25, 0) the right edge gives t1 = 2^24 / 2^25 = 0.5, so b becomes (2^24, 0)
    // and a stays.
    a = QPoint(TruncToInt(x0 + t0 * dx), TruncToInt(y0 + t0 * dy));
    b = QPoint(TruncToInt(x0 + t1 * dx), TruncToInt(y0 + t1 * dy));
    return true;
}

PrinterMetrics PrinterMetricsOf(const QPaintDevice& device) {
    PrinterMetrics m;
    m.dpiX = device.logicalDpiX();
    m.dpiY = device.logicalDpiY();
    return m;
}

WideRect DrawRectOf(const PageRect& rect, const ViewTransform& transform, int onScreen) {
    WideRect r{rect.left, rect.top, rect.right, rect.bottom};
    if (!transform.printing() && onScreen == 0) {
        r.top += kOffScreenShift;
        r.bottom += kOffScreenShift;
    }
    return r;
}

bool EllipseHit(const DrawContext& dc, const PageRect& rect, int x, int y) {
    const ViewTransform t = ViewTransform::Screen(dc);
    // The list form of minmax returns values; the two-argument form would leave references to
    // expired temporaries.
    const auto [l, r] = std::minmax({t.X(rect.left), t.X(rect.right)});
    const auto [top, b] = std::minmax({t.Y(rect.top), t.Y(rect.bottom)});
    // Turns away empty boxes too, so the half axes below are at least 0.5 and can be divided by.
    if (x < l || x >= r || y < top || y >= b) return false;
    // In doubles the box cannot overflow; pixel centres sit half a unit in.
    const double a = (double(r) - l) / 2;
    const double h = (double(b) - top) / 2;
    const double dx = (x + 0.5 - (double(l) + a)) / a;
    const double dy = (y + 0.5 - (double(top) + h)) / h;
    // In a 10 x 10 box at the origin, pixel (0, 0) gives 0.81 + 0.81 and is out; (5, 0) gives 0.01
    // + 0.81 and is in.
    return dx * dx + dy * dy <= 1.0;
}

bool PageRectHit(const PageRect& rect, int x, int y) {
    const auto [l, r] = std::minmax({rect.left, rect.right});
    const auto [t, b] = std::minmax({rect.top, rect.bottom});
    return x >= l && x < r && y >= t && y < b;
}

}  // namespace halvio
