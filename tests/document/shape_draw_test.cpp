// Lines, ellipses, rectangles and polylines painted into images: pens, brushes, the zoom by
// truncation, the on-screen flag, unordered corners and the printer's mapping, checked by pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstdint>
#include <memory>
#include <vector>

#include "player/document/ellipse_object.h"
#include "player/document/gdi_style.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/polyline_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/view_transform.h"

namespace halvio {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
// The same colours as colour references (0x00BBGGRR).
constexpr std::int32_t kRefRed = 0x000000FF;
constexpr std::int32_t kRefBlue = 0x00FF0000;

QImage Blank(int w, int h, int dpi = 96) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

// Draws object on a white image at the zoom (screen) or with the image's own metrics (printing).
QImage Paint(CDrawObject& object, float zoom = 1.0f, int onScreen = 1, QSize size = {200, 200}) {
    QImage image = Blank(size.width(), size.height());
    QPainter painter(&image);
    DrawContext dc{&painter, onScreen, zoom, zoom, std::nullopt};
    object.Draw(dc, onScreen);
    painter.end();
    return image;
}

QImage Print(CDrawObject& object, int dpi, QSize size) {
    QImage image = Blank(size.width(), size.height(), dpi);
    QPainter painter(&image);
    DrawContext dc{&painter, 0, 1.0f, 1.0f, PrinterMetricsOf(image)};
    object.Draw(dc, 0);
    painter.end();
    return image;
}

// The smallest rectangle holding every pixel of colour (or every non-white one).
QRect BoundsOf(const QImage& image, std::optional<QRgb> colour = std::nullopt) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (colour ? p == *colour : p != kWhite) bounds |= QRect(x, y, 1, 1);
        }
    return bounds;
}

int CountOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

template <typename T>
std::unique_ptr<T> Shape(PageRect rect, std::int32_t line, std::int32_t fill, std::int32_t width = 0,
                         std::int32_t style = 0) {
    auto o = std::make_unique<T>();
    o->record().rect = rect;
    o->record().lineColor = line;
    o->record().fillColor = fill;
    o->record().lineWidth = width;
    o->record().lineStyle = style;
    return o;
}

TEST(ShapeDraw, RectangleOutlineAndFillFollowTheColourReferences) {
    // The figure spans left .. right - 1 and top .. bottom - 1: the right and bottom edges are out.
    auto both = Shape<CRectObject>({10, 10, 50, 40}, kRefRed, kRefBlue);
    QImage image = Paint(*both);
    EXPECT_EQ(BoundsOf(image), QRect(QPoint(10, 10), QPoint(49, 39)));
    EXPECT_EQ(image.pixel(10, 25), kRed);
    EXPECT_EQ(image.pixel(49, 39), kRed);
    EXPECT_EQ(image.pixel(30, 25), kBlue);
    EXPECT_EQ(BoundsOf(image, kBlue), QRect(QPoint(11, 11), QPoint(48, 38)));

    // Fill -1: only the outline.
    auto outline = Shape<CRectObject>({10, 10, 50, 40}, kRefRed, -1);
    image = Paint(*outline);
    EXPECT_EQ(image.pixel(30, 25), kWhite);
    EXPECT_EQ(image.pixel(10, 25), kRed);
    EXPECT_EQ(CountOf(image, kBlue), 0);
    EXPECT_EQ(CountOf(image, kRed), 2 * 40 + 2 * 28);

    // Line -1: only the fill, which without a pen stops a pixel short on the right and bottom.
    auto fill = Shape<CRectObject>({10, 10, 50, 40}, -1, kRefBlue);
    image = Paint(*fill);
    EXPECT_EQ(CountOf(image, kRed), 0);
    EXPECT_EQ(BoundsOf(image), QRect(QPoint(10, 10), QPoint(48, 38)));
    EXPECT_EQ(BoundsOf(image, kBlue), BoundsOf(image));

    // Neither: nothing at all.
    auto none = Shape<CRectObject>({10, 10, 50, 40}, -1, -1);
    EXPECT_TRUE(BoundsOf(Paint(*none)).isNull());
}

TEST(ShapeDraw, EllipseLeavesTheCornersOfItsRectangle) {
    auto e = Shape<CEllipseObject>({20, 20, 120, 80}, kRefRed, kRefBlue);
    const QImage image = Paint(*e);
    EXPECT_EQ(BoundsOf(image), QRect(QPoint(20, 20), QPoint(119, 79)));
    EXPECT_EQ(image.pixel(70, 50), kBlue);
    for (const QPoint corner : {QPoint(21, 21), QPoint(118, 21), QPoint(21, 78), QPoint(118, 78)})
        EXPECT_EQ(image.pixel(corner), kWhite) << corner.x() << "," << corner.y();
    EXPECT_EQ(image.pixel(20, 50), kRed);
    EXPECT_EQ(image.pixel(70, 20), kRed);
}

TEST(ShapeDraw, CornersInAnyOrderDrawTheSameFigure) {
    auto ordered = Shape<CRectObject>({10, 10, 110, 60}, kRefRed, kRefBlue);
    auto e1 = Shape<CEllipseObject>({10, 10, 110, 60}, kRefRed, kRefBlue);
    // Both renders hold the figure, not just the same blank page.
    const QImage rect = Paint(*ordered);
    const QImage ellipse = Paint(*e1);
    EXPECT_EQ(BoundsOf(rect), QRect(QPoint(10, 10), QPoint(109, 59)));
    EXPECT_EQ(rect.pixel(60, 35), kBlue);
    EXPECT_EQ(BoundsOf(ellipse), QRect(QPoint(10, 10), QPoint(109, 59)));
    EXPECT_EQ(ellipse.pixel(60, 35), kBlue);
    for (const PageRect& swapped :
         {PageRect{110, 60, 10, 10}, PageRect{110, 10, 10, 60}, PageRect{10, 60, 110, 10}}) {
        auto other = Shape<CRectObject>(swapped, kRefRed, kRefBlue);
        EXPECT_EQ(Paint(*other), rect);
        auto e2 = Shape<CEllipseObject>(swapped, kRefRed, kRefBlue);
        EXPECT_EQ(Paint(*e2), ellipse);
    }
}

TEST(ShapeDraw, DegenerateFiguresDrawNothing) {
    for (const PageRect& r : {PageRect{10, 10, 10, 60}, PageRect{10, 10, 110, 10}, PageRect{}}) {
        auto rect = Shape<CRectObject>(r, kRefRed, kRefBlue, 3);
        auto ellipse = Shape<CEllipseObject>(r, kRefRed, kRefBlue, 3);
        EXPECT_TRUE(BoundsOf(Paint(*rect)).isNull());
        EXPECT_TRUE(BoundsOf(Paint(*ellipse)).isNull());
    }
}

TEST(ShapeDraw, CoordinatesAreZoomedByTruncation) {
    struct Case {
        PageRect rect;
        float zoom;
        QRect bounds;  // of the drawn rectangle
    };
    const Case cases[] = {
        {{10, 10, 110, 60}, 0.5f, QRect(QPoint(5, 5), QPoint(54, 29))},
        // 0.333 * 10 = 3.33 -> 3, 0.333 * 110 = 36.6 -> 36 (not rounded to 37).
        {{10, 10, 110, 65}, 0.333f, QRect(QPoint(3, 3), QPoint(35, 20))},
        // 1.5 * 3 = 4.5 -> 4; 1.5 * 101 = 151.5 -> 151.
        {{3, 3, 101, 11}, 1.5f, QRect(QPoint(4, 4), QPoint(150, 15))},
        // Negative coordinates truncate toward zero: -15 * 0.5 = -7.5 -> -7.
        {{-15, -15, 21, 21}, 0.5f, QRect(QPoint(0, 0), QPoint(9, 9))},
    };
    for (const Case& c : cases) {
        auto rect = Shape<CRectObject>(c.rect, kRefRed, kRefBlue);
        EXPECT_EQ(BoundsOf(Paint(*rect, c.zoom)), c.bounds) << c.zoom;
    }
    auto line = Shape<CLineObject>({3, 20, 101, 20}, kRefRed, -1);
    const QRect drawn = BoundsOf(Paint(*line, 1.5f));
    EXPECT_EQ(drawn.left(), 4);
    EXPECT_EQ(drawn.top(), 30);
}

TEST(ShapeDraw, OnScreenFlagZeroMovesTwentyUnitsDownBeforeTheZoom) {
    auto rect = Shape<CRectObject>({10, 10, 50, 40}, kRefRed, kRefBlue);
    EXPECT_EQ(BoundsOf(Paint(*rect, 1.0f, 0)), QRect(QPoint(10, 30), QPoint(49, 59)));
    EXPECT_EQ(BoundsOf(Paint(*rect, 0.5f, 0)), QRect(QPoint(5, 15), QPoint(24, 29)));
    auto line = Shape<CLineObject>({10, 10, 60, 10}, kRefRed, -1);
    EXPECT_EQ(BoundsOf(Paint(*line, 1.0f, 0)).top(), 30);
    auto ellipse = Shape<CEllipseObject>({10, 10, 50, 40}, kRefRed, -1);
    EXPECT_EQ(BoundsOf(Paint(*ellipse, 1.0f, 0)).top(), 30);
}

TEST(ShapeDraw, PenWidthAndStyle) {
    // Width 0 and 1 are one pixel, 5 is five (a horizontal line's column), -1 colour draws nothing.
    struct Case {
        std::int32_t width;
        int thickness;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 5}, Case{-4, 1}}) {
        auto line = Shape<CLineObject>({20, 50, 180, 50}, kRefRed, -1, c.width);
        const QImage image = Paint(*line);
        int column = 0;
        for (int y = 0; y < image.height(); ++y) column += image.pixel(100, y) == kRed;
        EXPECT_EQ(column, c.thickness) << c.width;
    }
    auto none = Shape<CLineObject>({20, 50, 180, 50}, -1, -1, 3);
    EXPECT_TRUE(BoundsOf(Paint(*none)).isNull());

    // One pixel wide, styles 1-4 leave gaps along the line; 0 does not; 5 is the null pen.
    for (std::int32_t style = 0; style <= 5; ++style) {
        auto line = Shape<CLineObject>({20, 50, 180, 50}, kRefRed, -1, 0, style);
        const QImage image = Paint(*line);
        int gaps = 0;
        for (int x = 20; x < 180; ++x) gaps += image.pixel(x, 50) != kRed;
        if (style == 0) {
            EXPECT_EQ(gaps, 0);
        } else if (style == 5) {
            EXPECT_EQ(gaps, 160);
        } else {
            EXPECT_GT(gaps, 10) << style;
            EXPECT_LT(gaps, 150) << style;
        }
        // Wider styled pens draw solid, as they did where lectures were made.
        auto wide = Shape<CLineObject>({20, 50, 180, 50}, kRefRed, -1, 2, style);
        const QImage thick = Paint(*wide);
        int solid = 0;
        for (int x = 20; x < 180; ++x) solid += thick.pixel(x, 50) == kRed;
        EXPECT_EQ(solid, style == 5 ? 0 : 160) << style;
    }
}

TEST(ShapeDraw, PainterStateIsRestored) {
    QImage image = Blank(50, 50);
    QPainter painter(&image);
    const QPen pen(Qt::green, 7);
    painter.setPen(pen);
    painter.setBrush(Qt::yellow);
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawContext dc{&painter, 1, 1.0f, 1.0f, std::nullopt};
    auto rect = Shape<CRectObject>({1, 1, 20, 20}, kRefRed, -1, 2, 1);
    rect->Draw(dc, 1);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::yellow));
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
}

TEST(PrinterMetrics, ScalesAreTheInchInUnitsOverTheResolution) {
    struct Case {
        int dpi;
        int scale;
    };
    for (const Case c :
         {Case{600, 6}, Case{300, 12}, Case{1200, 3}, Case{96, 38}, Case{72, 50}, Case{4000, 0}}) {
        const PrinterMetrics m{c.dpi, c.dpi};
        EXPECT_EQ(m.scaleX(), c.scale) << c.dpi;
        EXPECT_EQ(m.scaleY(), c.scale) << c.dpi;
    }
    // Different resolutions per axis; no resolution does not divide by zero.
    const PrinterMetrics mixed{600, 300};
    EXPECT_EQ(mixed.scaleX(), 6);
    EXPECT_EQ(mixed.scaleY(), 12);
    EXPECT_EQ(PrinterMetrics{}.scaleX(), 1);
}

TEST(ShapeDraw, PrinterMapsPagePointsWithScaleAndOffsetAndTriplesThePen) {
    // 600 dpi: scale 6, offset 300. (10, 10)-(50, 40) -> (60, 360)-(300, 540).
    auto rect = Shape<CRectObject>({10, 10, 50, 40}, kRefRed, kRefBlue, 0);
    QImage image = Print(*rect, 600, {400, 700});
    EXPECT_EQ(BoundsOf(image), QRect(QPoint(60, 360), QPoint(299, 539)));
    // The on-screen flag's shift is a screen matter: the printer never moves by 20.
    EXPECT_EQ(image.pixel(200, 450), kBlue);

    // 300 dpi: scale 12.
    image = Print(*rect, 300, {700, 900});
    EXPECT_EQ(BoundsOf(image), QRect(QPoint(120, 420), QPoint(599, 779)));

    // A pen of width 2 is 6 device pixels wide on the printer.
    auto line = Shape<CLineObject>({10, 10, 60, 10}, kRefRed, -1, 2);
    image = Print(*line, 600, {400, 500});
    int column = 0;
    for (int y = 0; y < image.height(); ++y) column += image.pixel(200, y) == kRed;
    EXPECT_EQ(column, 6);
    EXPECT_NEAR(BoundsOf(image).center().y(), 360, 1);
}

TEST(PolylineDraw, PointsArePlacedByTheSinglePrecisionDivisors) {
    struct Case {
        PageRect rect;
        std::int32_t a, b;
        QPoint stored;
        QPoint placed;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 10, 10, {10, 10}, {10, 10}},
        {{0, 0, 100, 100}, 10, 10, {50, 50}, {50, 50}},
        {{0, 0, 200, 200}, 10, 10, {10, 10}, {20, 20}},
        {{0, 0, 200, 200}, 10, 10, {50, 50}, {100, 100}},
        // Offsets from the rectangle's corner; truncation, not rounding (7 / 2 = 3.5 -> 3).
        {{30, 40, 130, 90}, 10, 10, {7, 7}, {37, 43}},
        // fx = 4 / 7 kept as a float is 0.5714286: 4 / fx is just under 7, so 6 (7 in double).
        {{0, 0, 7, 7}, 2, 2, {4, 4}, {6, 6}},
        // Zero width or height: the left or top edge; a zero scale likewise.
        {{30, 40, 30, 140}, 10, 10, {50, 50}, {30, 90}},
        {{30, 40, 130, 40}, 10, 10, {50, 50}, {80, 40}},
        {{30, 40, 130, 140}, 0, 10, {50, 50}, {30, 90}},
        // A reversed rectangle mirrors the points.
        {{100, 0, 0, 100}, 10, 10, {10, 10}, {90, 10}},
    };
    for (const Case& c : cases) {
        CPolylineObject line;
        line.record().rect = c.rect;
        line.SetScales(c.a, c.b);
        EXPECT_EQ(line.PagePoint(c.stored), c.placed) << c.rect.left << "," << c.rect.top << "-"
                                                      << c.rect.right << "," << c.rect.bottom << " a=" << c.a;
    }
}

TEST(PolylineDraw, DrawsTheJoinedPointsZoomedOrPrinted) {
    CPolylineObject line;
    line.record().rect = {0, 0, 200, 200};
    line.record().lineColor = kRefRed;
    line.record().lineStyle = 1;  // ignored: polylines are solid
    line.SetScales(10, 10);
    line.SetPoints({{10, 10}, {50, 50}, {50, 80}});
    // (20, 20) -> (100, 100) -> (100, 160).
    QImage image = Paint(line, 1.0f, 1, {220, 220});
    EXPECT_EQ(BoundsOf(image), QRect(QPoint(20, 20), QPoint(100, 160)));
    for (int i = 20; i <= 100; ++i) EXPECT_EQ(image.pixel(i, i), kRed) << i;
    // The on-screen flag plays no part; the zoom does.
    EXPECT_EQ(Paint(line, 1.0f, 0, {220, 220}), image);
    EXPECT_EQ(BoundsOf(Paint(line, 0.5f)), QRect(QPoint(10, 10), QPoint(50, 80)));
    // Printer at 600 dpi: (20, 20) -> (120, 420); width 1 -> 3 pixels.
    line.record().lineWidth = 1;
    image = Print(line, 600, {700, 1300});
    const QRect printed = BoundsOf(image);
    EXPECT_NEAR(printed.left(), 120, 2);
    EXPECT_NEAR(printed.top(), 420, 2);
    EXPECT_NEAR(printed.bottom(), 160 * 6 + 300, 2);

    // No point or a single point draws nothing; no colour draws nothing.
    for (const std::vector<QPoint>& points : {std::vector<QPoint>{}, std::vector<QPoint>{{10, 10}}}) {
        line.SetPoints(points);
        EXPECT_TRUE(BoundsOf(Paint(line)).isNull());
    }
    line.SetPoints({{10, 10}, {50, 50}});
    line.record().lineColor = -1;
    EXPECT_TRUE(BoundsOf(Paint(line)).isNull());
}

TEST(ShapeDraw, ExtremeCoordinatesNeitherOverflowNorHang) {
    const PageRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    auto rect = Shape<CRectObject>(huge, kRefRed, kRefBlue, INT32_MAX);
    auto ellipse = Shape<CEllipseObject>(huge, kRefRed, kRefBlue);
    auto line = Shape<CLineObject>(huge, kRefRed, -1, 1);
    for (CDrawObject* o : std::initializer_list<CDrawObject*>{rect.get(), ellipse.get(), line.get()}) {
        Paint(*o, 3.0f, 0, {20, 20});
        Print(*o, 600, {20, 20});
    }
    // Cut to what a device can hold, a line keeps its course through the view.
    auto across = Shape<CLineObject>({INT32_MIN, 10, INT32_MAX, 10}, kRefRed, -1);
    EXPECT_EQ(CountOf(Paint(*across, 1.0f, 1, {20, 20}), kRed), 20);
    auto diagonal = Shape<CLineObject>({-1000000000, -1000000000, 1000000000, 1000000000}, kRefRed, -1);
    const QImage d = Paint(*diagonal, 1.0f, 1, {20, 20});
    for (int i = 0; i < 20; ++i) EXPECT_EQ(d.pixel(i, i), kRed) << i;
    auto text = std::make_unique<CTextObject>();
    text->record().rect = {1000000000, 1000000000, 1000000100, 1000000050};
    text->SetRtf("{\\rtf1 far away}");
    auto far = std::make_unique<CImageObject>();
    far->record().rect = huge;
    for (CDrawObject* o : std::initializer_list<CDrawObject*>{text.get(), far.get()}) {
        for (float zoom : {0.5f, 3.0f}) EXPECT_TRUE(BoundsOf(Paint(*o, zoom, 0, {20, 20})).isNull());
        Print(*o, 600, {20, 20});
    }
    CPolylineObject poly;
    poly.record().rect = huge;
    poly.SetScales(INT32_MAX, 1);
    poly.SetPoints({{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}});
    Paint(poly, 2.0f, 1, {20, 20});
}

// Figures with wide or dashed pens are drawn once into a picture of their own and copied from it at
// later draws. The copy must give exactly the pixels that drawing the figure in place gives: each
// object's Draw is compared with the figure drawn in place through the same pens and brushes, over
// a patterned page (so that what the copy leaves shows), at several zooms and painter shifts, at the
// first draw and at the draws that reuse the picture.

constexpr QSize kPage(420, 300);

// A page with stripes and dots, so that pixels a copy wrongly overwrites or leaves show.
QImage PatternedPage() {
    static const QImage page = [] {
        QImage image(kPage, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = ((x / 3 + y / 5) % 2) ? qRgb(250, 250, 240) : qRgb(30 + x % 200, 90, 160);
        }
        return image;
    }();
    QImage copy = page;
    copy.detach();
    return copy;
}

// The painter shifts of a view: none, scrolled, scrolled past the figures' top-left (the shapes
// then reach negative device coordinates and are drawn in place).
const QPoint kShifts[] = {{0, 0}, {-17, -9}, {23, 41}, {-60, -45}};

struct Figure {
    PageRect rect;
    std::int32_t width;
    std::int32_t style;
    std::int32_t fill;
};

std::vector<Figure> Figures() {
    std::vector<Figure> figures;
    const PageRect rects[] = {{40, 30, 250, 170}, {75, 62, 111, 79}, {300, 200, 120, 60}, {50, 50, 53, 140}};
    for (const PageRect& r : rects)
        for (std::int32_t width = 0; width <= 7; width += (width < 3 ? 1 : 2))
            // Wider pens draw solid whatever the style.
            for (std::int32_t style = 0; style <= (width > 1 ? 0 : 4); ++style)
                for (std::int32_t fill : {-1, 0x0040C0E0}) figures.push_back({r, width, style, fill});
    return figures;
}

template <typename T>
void ExpectKeptFiguresMatch(void (*inPlace)(QPainter&, const QRect&)) {
    for (const Figure& f : Figures()) {
        T object;
        ObjectRecord& r = object.record();
        r.rect = f.rect;
        r.lineColor = 0x00203080;
        r.fillColor = f.fill;
        r.lineWidth = f.width;
        r.lineStyle = f.style;
        for (const float zoom : {1.0f, 0.75f, 1.37f}) {
            for (const QPoint& shift : kShifts) {
                QImage expected = PatternedPage();
                {
                    QPainter p(&expected);
                    p.translate(shift);
                    DrawContext dc{&p, 1, zoom, zoom, std::nullopt};
                    const ViewTransform t = ViewTransform::ForDraw(dc);
                    const WideRect w = DrawRectOf(r.rect, t, 1);
                    const QRect figure = FigureRect(t.Map(w.left, w.top), t.Map(w.right, w.bottom));
                    SelectStyle(p, LinePen(r, 1), FillBrush(r.fillColor));
                    if (!figure.isNull()) inPlace(p, figure);
                }
                // The first draw keeps the picture, the second copies the kept one.
                for (int pass = 0; pass < 2; ++pass) {
                    QImage drawn = PatternedPage();
                    QPainter p(&drawn);
                    p.translate(shift);
                    DrawContext dc{&p, 1, zoom, zoom, std::nullopt};
                    object.Draw(dc, 1);
                    p.end();
                    ASSERT_EQ(drawn, expected)
                        << "rect " << f.rect.left << "," << f.rect.top << "-" << f.rect.right << ","
                        << f.rect.bottom << " width " << f.width << " style " << f.style << " fill " << f.fill
                        << " zoom " << zoom << " shift " << shift.x() << "," << shift.y() << " pass " << pass;
                }
            }
        }
    }
}

TEST(FigureSpriteDraw, EllipsesCopiedFromTheKeptPictureMatchEllipsesDrawnInPlace) {
    ExpectKeptFiguresMatch<CEllipseObject>([](QPainter& p, const QRect& figure) { p.drawEllipse(figure); });
}

TEST(FigureSpriteDraw, RectanglesCopiedFromTheKeptPictureMatchRectanglesDrawnInPlace) {
    ExpectKeptFiguresMatch<CRectObject>([](QPainter& p, const QRect& figure) { p.drawRect(figure); });
}

TEST(FigureSpriteDraw, PolylinesCopiedFromTheKeptPictureMatchPolylinesDrawnInPlace) {
    // Zigzags, sharp turns, a back-and-forth and a closed loop: every kind of round join.
    const std::vector<std::vector<QPoint>> shapes = {
        {{0, 0},   {5, 37}, {10, 74}, {15, 11}, {20, 48}, {25, 85}, {30, 22}, {35, 59}, {40, 96}, {45, 33},
         {50, 70}, {55, 7}, {60, 44}, {65, 81}, {70, 18}, {75, 55}, {80, 92}, {85, 29}, {90, 66}, {95, 3}},
        {{10, 10}, {90, 12}, {11, 14}, {88, 90}},
        {{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}},
    };
    const PageRect rects[] = {{30, 20, 330, 220}, {100, 90, 160, 120}, {250, 260, 120, 40}};
    for (const std::vector<QPoint>& points : shapes)
        for (const PageRect& rect : rects)
            for (std::int32_t width = 2; width <= 9; width += 1) {
                CPolylineObject line;
                line.record().rect = rect;
                line.record().lineColor = 0x00106020 + width;
                line.record().lineWidth = width;
                line.SetScales(10, 10);
                line.SetPoints(points);
                for (const float zoom : {1.0f, 0.75f, 2.4f}) {
                    for (const QPoint& shift : kShifts) {
                        QImage expected = PatternedPage();
                        {
                            QPainter p(&expected);
                            p.translate(shift);
                            DrawContext dc{&p, 1, zoom, zoom, std::nullopt};
                            const ViewTransform t = ViewTransform::ForDraw(dc);
                            QPolygon placed;
                            for (const QPoint& stored : points) {
                                const QPoint page = line.PagePoint(stored);
                                placed << t.Map(page.x(), page.y());
                            }
                            SelectStyle(p, SolidPen(line.record().lineColor, width, 1), Qt::NoBrush);
                            p.drawPolyline(placed);
                        }
                        for (int pass = 0; pass < 2; ++pass) {
                            QImage drawn = PatternedPage();
                            QPainter p(&drawn);
                            p.translate(shift);
                            DrawContext dc{&p, 1, zoom, zoom, std::nullopt};
                            line.Draw(dc, 1);
                            p.end();
                            ASSERT_EQ(drawn, expected)
                                << "shape " << points.size() << " rect " << rect.left << "," << rect.top
                                << " width " << width << " zoom " << zoom << " shift " << shift.x() << ","
                                << shift.y() << " pass " << pass;
                        }
                    }
                }
            }
}

TEST(FigureSpriteDraw, AChangedRecordIsDrawnAnewNotCopiedFromTheOldPicture) {
    CEllipseObject ellipse;
    ObjectRecord& r = ellipse.record();
    r.rect = {20, 20, 120, 90};
    r.lineColor = 0x000000FF;
    r.fillColor = 0x00FF0000;
    r.lineWidth = 4;
    const auto draw = [&ellipse](float zoom) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawContext dc{&p, 1, zoom, zoom, std::nullopt};
        ellipse.Draw(dc, 1);
        return image;
    };
    const QImage first = draw(1.0f);
    EXPECT_EQ(first.pixel(70, 55), qRgb(0, 0, 255));  // the fill
    EXPECT_EQ(first.pixel(20, 55), qRgb(255, 0, 0));  // the left edge of the outline
    r.fillColor = 0x0000FF00;
    EXPECT_EQ(draw(1.0f).pixel(70, 55), qRgb(0, 255, 0));
    r.lineColor = 0x00000000;
    EXPECT_EQ(draw(1.0f).pixel(20, 55), qRgb(0, 0, 0));
    r.rect = {60, 20, 160, 90};
    EXPECT_EQ(draw(1.0f).pixel(20, 55), qRgb(255, 255, 255));
    // Another zoom places it elsewhere.
    EXPECT_EQ(draw(0.5f).pixel(30, 27), qRgb(0, 0, 0));
}

TEST(FigureSpriteDraw, KeepsThePictureOnlyWhereTheCopyEqualsDrawingInPlace) {
    const QPen pen = SolidPen(0x00000080, 4, 1);
    const QPolygon geometry(QRect(20, 20, 60, 40));
    struct Case {
        const char* what;
        void (*setUp)(QPainter&);
        bool kept;
    };
    const Case cases[] = {
        {"plain", [](QPainter&) {}, true},
        {"scrolled", [](QPainter& p) { p.translate(-10, -12); }, true},
        {"partly above the device", [](QPainter& p) { p.translate(0, -30); }, false},
        {"partly outside the clip", [](QPainter& p) { p.setClipRect(0, 0, 50, 200); }, false},
        {"inside the clip", [](QPainter& p) { p.setClipRect(0, 0, 150, 150); }, true},
        {"scaled", [](QPainter& p) { p.scale(2, 2); }, false},
        {"half a pixel off", [](QPainter& p) { p.translate(0.5, 0); }, false},
        {"translucent", [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Xor); },
         false},
    };
    for (const Case& c : cases) {
        FigureSprite sprite;
        int paints = 0;
        for (int pass = 0; pass < 3; ++pass) {
            QImage image(200, 200, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            c.setUp(p);
            sprite.Draw(p, pen, Qt::NoBrush, geometry, [&paints, &geometry](QPainter& q) {
                ++paints;
                q.drawEllipse(geometry.boundingRect());
            });
        }
        // Kept: painted once into the picture, copied at the later draws.
        EXPECT_EQ(paints, c.kept ? 1 : 3) << c.what;
    }
    // A translucent pen is drawn in place.
    FigureSprite sprite;
    QPen faint = pen;
    faint.setColor(QColor(0, 0, 128, 100));
    int paints = 0;
    for (int pass = 0; pass < 2; ++pass) {
        QImage image(200, 200, QImage::Format_RGB32);
        QPainter p(&image);
        sprite.Draw(p, faint, Qt::NoBrush, geometry, [&paints](QPainter&) { ++paints; });
    }
    EXPECT_EQ(paints, 2);
    EXPECT_FALSE(FigureSprite::Worth(SolidPen(0x00000080, 1, 1)));
    EXPECT_TRUE(FigureSprite::Worth(SolidPen(0x00000080, 2, 1)));
    ObjectRecord dashed;
    dashed.lineColor = 0;
    dashed.lineStyle = 1;
    EXPECT_TRUE(FigureSprite::Worth(LinePen(dashed, 1)));
}

// Many kept pictures stay within the budget: the least recently drawn are forgotten and drawn
// again when next needed; a destroyed sprite gives its bytes back.
TEST(FigureSpriteDraw, KeptPicturesStayWithinTheBudgetOldestForgottenFirst) {
    const QPen pen = SolidPen(0x00000080, 4, 1);
    const QPolygon geometry(QRect(10, 10, 480, 480));  // about 1 MB kept per sprite
    QImage image(512, 512, QImage::Format_RGB32);
    const std::int64_t before = FigureSprite::KeptBytes();
    {
        constexpr int kCount = 100;  // well over the budget
        std::vector<FigureSprite> sprites(kCount);
        std::vector<int> paints(kCount, 0);
        const auto draw = [&](int i) {
            QPainter p(&image);
            sprites[i].Draw(p, pen, Qt::NoBrush, geometry, [&paints, i](QPainter& q) {
                ++paints[i];
                q.drawRect(QRect(10, 10, 480, 480));
            });
        };
        for (int i = 0; i < kCount; ++i) draw(i);
        EXPECT_LE(FigureSprite::KeptBytes(), FigureSprite::kBudgetBytes);
        EXPECT_GT(FigureSprite::KeptBytes(), FigureSprite::kBudgetBytes / 2);
        // The newest are still kept, the oldest were forgotten.
        draw(kCount - 1);
        EXPECT_EQ(paints[kCount - 1], 1);
        draw(0);
        EXPECT_EQ(paints[0], 2);
        EXPECT_LE(FigureSprite::KeptBytes(), FigureSprite::kBudgetBytes);
    }
    EXPECT_EQ(FigureSprite::KeptBytes(), before);
}

}  // namespace
}  // namespace halvio
