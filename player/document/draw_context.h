#pragma once

// What Draw and HitTest of page objects get. Objects store page units; on the screen a page point
// (x, y) maps to (trunc(x * zoomX), trunc(y * zoomY)) in view coordinates (scroll position added).
// Printing fills `printer`; the objects derive their print scales from its pixels per inch.
// view_transform.h holds the mapping both ways use.
//
// Which branch an object draws is decided by `printer` (set: the printer's mapping). The on-screen
// flag objects act on is the argument of Draw (the view passes 1 for its buffer, 0 when printing);
// on the screen, 0 moves shapes, text boxes and pictures 20 units down. `onScreen` here is the same
// flag kept with the context, for callers that pass the context along.

#include <optional>

class QPainter;

namespace halvio {

// The printer's resolution and the print scales it gives: a page point (x, y) prints at
// (x * scaleX(), y * scaleY() + kOffsetY).
struct PrinterMetrics {
    int dpiX = 0;  // pixels per inch
    int dpiY = 0;
    static constexpr int kOffsetY = 300;  // device pixels

    // trunc(3657.6 / dpi). A resolution of zero or less gives 1, so that nothing divides by zero;
    // above 3657 dpi the scale is 0, as the formula gives.
    int scaleX() const;
    int scaleY() const;
};

struct DrawContext {
    QPainter* painter = nullptr;  // not owned
    int onScreen = 1;             // 1 on the screen, 0 when printing (see above)
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    std::optional<PrinterMetrics> printer;
};

}  // namespace halvio
