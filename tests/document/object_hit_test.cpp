// Hit tests of the drawn objects: the line band and its slant q, the inscribed ellipse of
// rectangles, ellipses, text boxes and pictures, polylines' unzoomed rectangle, and background
// pictures that are never hit.
#include <gtest/gtest.h>

#include <memory>

#include "player/document/back_image_object.h"
#include "player/document/ellipse_object.h"
#include "player/document/gif_object.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/link_image_object.h"
#include "player/document/polyline_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/web_object.h"

namespace halvio {
namespace {

DrawContext Zoom(float z) { return DrawContext{nullptr, 1, z, z, std::nullopt}; }

std::unique_ptr<CLineObject> Line(PageRect r) {
    auto line = std::make_unique<CLineObject>();
    line->record().rect = r;
    return line;
}

TEST(LineHit, BandSlantQ) {
    struct Case {
        PageRect rect;
        std::int64_t q;
    };
    const Case cases[] = {
        {{100, 100, 200, 300}, 0},                           // 100 / 200 truncated
        {{100, 100, 300, 200}, 2},  {{10, 50, 110, 50}, 1},  // equal y
        {{200, 300, 100, 100}, 0},  // P1 is the end with the smaller x, whichever corner it is
        {{300, 200, 100, 100}, 2},  {{100, 300, 200, 100}, 0},  // 100 / -200 truncates toward zero
        {{100, 200, 300, 100}, -2}, {{50, 10, 50, 110}, 0},     // vertical
        {{0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLineObject::BandSlant(c.rect), c.q)
            << c.rect.left << "," << c.rect.top << "-" << c.rect.right << "," << c.rect.bottom;
}

TEST(LineHit, BandCornersFollowTheSlant) {
    using Band = std::array<QPoint, 4>;
    // q = 0: offsets (-5, -5) and (+5, +5).
    EXPECT_EQ(CLineObject::HitBand({100, 100, 200, 300}),
              (Band{QPoint(95, 95), QPoint(105, 105), QPoint(205, 305), QPoint(195, 295)}));
    // q = 2: offsets (+5, -5) and (-5, +5).
    EXPECT_EQ(CLineObject::HitBand({100, 100, 300, 200}),
              (Band{QPoint(105, 95), QPoint(95, 105), QPoint(295, 205), QPoint(305, 195)}));
    // Reversed corners: P1 is (100, 100) all the same.
    EXPECT_EQ(CLineObject::HitBand({300, 200, 100, 100}), CLineObject::HitBand({100, 100, 300, 200}));
}

TEST(LineHit, PointsNearTheLineHitAndOthersMiss) {
    struct Case {
        PageRect rect;
        float zoom;
        QPoint point;
        int hit;
    };
    const Case cases[] = {
        // Horizontal (q = 1): the band is 5 units either side.
        {{10, 50, 110, 50}, 1.0f, {60, 50}, 1},
        {{10, 50, 110, 50}, 1.0f, {60, 53}, 1},
        {{10, 50, 110, 50}, 1.0f, {60, 47}, 1},
        {{10, 50, 110, 50}, 1.0f, {60, 57}, 0},
        {{10, 50, 110, 50}, 1.0f, {60, 43}, 0},
        {{10, 50, 110, 50}, 1.0f, {130, 50}, 0},
        // Steep (q = 0) and shallow (q = 2) diagonals, on the line and well off it.
        {{100, 100, 200, 300}, 1.0f, {150, 200}, 1},
        {{100, 100, 200, 300}, 1.0f, {152, 200}, 1},
        {{100, 100, 200, 300}, 1.0f, {170, 200}, 0},
        {{100, 100, 300, 200}, 1.0f, {200, 150}, 1},
        {{100, 100, 300, 200}, 1.0f, {200, 153}, 1},
        {{100, 100, 300, 200}, 1.0f, {200, 170}, 0},
        // Zoomed: the band's corners are zoomed with the line.
        {{10, 50, 110, 50}, 0.5f, {30, 25}, 1},
        {{10, 50, 110, 50}, 0.5f, {60, 50}, 0},
        {{10, 50, 110, 50}, 2.0f, {120, 100}, 1},
        {{10, 50, 110, 50}, 2.0f, {120, 116}, 0},
        // A line without length has a band without area.
        {{0, 0, 0, 0}, 1.0f, {0, 0}, 0},
        {{40, 40, 40, 40}, 1.0f, {40, 40}, 0},
    };
    for (const Case& c : cases) {
        const auto line = Line(c.rect);
        EXPECT_EQ(line->HitTest(Zoom(c.zoom), c.point.x(), c.point.y()), c.hit)
            << c.rect.left << "," << c.rect.top << "-" << c.rect.right << "," << c.rect.bottom << " zoom "
            << c.zoom << " at " << c.point.x() << "," << c.point.y();
    }
}

// Every kind that hit-tests by the inscribed ellipse.
std::vector<std::unique_ptr<CDrawObject>> EllipseKinds(PageRect rect) {
    std::vector<std::unique_ptr<CDrawObject>> objects;
    objects.push_back(std::make_unique<CEllipseObject>());
    objects.push_back(std::make_unique<CRectObject>());
    objects.push_back(std::make_unique<CTextObject>());
    objects.push_back(std::make_unique<CImageObject>());
    objects.push_back(std::make_unique<CLinkImageObject>());
    for (auto& o : objects) o->record().rect = rect;
    return objects;
}

TEST(EllipseHit, InscribedEllipseOfTheZoomedRectangle) {
    struct Case {
        PageRect rect;
        float zoom;
        QPoint point;
        int hit;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 1.0f, {50, 50}, 1},
        // Inside the rectangle, outside the ellipse: the corners miss.
        {{0, 0, 100, 100}, 1.0f, {3, 3}, 0},
        {{0, 0, 100, 100}, 1.0f, {96, 96}, 0},
        {{0, 0, 100, 100}, 1.0f, {10, 90}, 0},
        // The ends of the axes are in; beyond the rectangle is out.
        {{0, 0, 100, 100}, 1.0f, {50, 0}, 1},
        {{0, 0, 100, 100}, 1.0f, {0, 50}, 1},
        {{0, 0, 100, 100}, 1.0f, {99, 50}, 1},
        {{0, 0, 100, 100}, 1.0f, {100, 50}, 0},
        {{0, 0, 100, 100}, 1.0f, {50, -1}, 0},
        // Zoomed: (0, 0)-(100, 100) at 0.5 is (0, 0)-(50, 50).
        {{0, 0, 100, 100}, 0.5f, {25, 25}, 1},
        {{0, 0, 100, 100}, 0.5f, {75, 75}, 0},
        {{0, 0, 100, 100}, 0.5f, {49, 25}, 1},
        {{0, 0, 100, 100}, 0.5f, {50, 25}, 0},
        {{10, 10, 110, 60}, 2.0f, {120, 70}, 1},
        // A flat ellipse: inside the rectangle's height but near its ends.
        {{0, 0, 200, 20}, 1.0f, {100, 10}, 1},
        {{0, 0, 200, 20}, 1.0f, {5, 2}, 0},
        // Corners in any order.
        {{100, 100, 0, 0}, 1.0f, {50, 50}, 1},
        {{100, 0, 0, 100}, 1.0f, {3, 3}, 0},
        // No area: nothing is on it.
        {{0, 0, 0, 100}, 1.0f, {0, 50}, 0},
        {{0, 0, 100, 100}, 0.0f, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        for (const auto& o : EllipseKinds(c.rect)) {
            EXPECT_EQ(o->HitTest(Zoom(c.zoom), c.point.x(), c.point.y()), c.hit)
                << "kind " << static_cast<int>(o->kind()) << " zoom " << c.zoom << " at " << c.point.x()
                << "," << c.point.y();
        }
    }
}

TEST(EllipseHit, TheRegionIsSymmetric) {
    CEllipseObject ellipse;
    ellipse.record().rect = {0, 0, 37, 23};
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const int hit = ellipse.HitTest(Zoom(1), x, y);
            EXPECT_EQ(hit, ellipse.HitTest(Zoom(1), 36 - x, y)) << x << "," << y;
            EXPECT_EQ(hit, ellipse.HitTest(Zoom(1), x, 22 - y)) << x << "," << y;
        }
}

TEST(ObjectHit, BackgroundPicturesAreNeverHitPolylinesUseTheUnzoomedRectangle) {
    CBackImageObject back;
    back.record().rect = {0, 0, 100, 100};
    back.record().link = "page.html";
    back.record().pageLink = 2;
    EXPECT_EQ(back.HitTest(Zoom(1), 50, 50), 0);

    CPolylineObject line;
    line.record().rect = {0, 0, 100, 100};
    struct Case {
        float zoom;
        QPoint point;
        int hit;
    };
    for (const Case c : {Case{1.0f, {3, 3}, 1}, Case{0.5f, {75, 75}, 1}, Case{2.0f, {150, 150}, 0},
                         Case{1.0f, {0, 0}, 1}, Case{1.0f, {99, 99}, 1}, Case{1.0f, {100, 50}, 0},
                         Case{1.0f, {50, 100}, 0}, Case{1.0f, {-1, 50}, 0}})
        EXPECT_EQ(line.HitTest(Zoom(c.zoom), c.point.x(), c.point.y()), c.hit)
            << c.zoom << " at " << c.point.x() << "," << c.point.y();
    line.record().rect = {100, 100, 0, 0};
    EXPECT_EQ(line.HitTest(Zoom(1), 50, 50), 1);
}

// Built as regions, hit tests of such objects would take rows by the billion.
TEST(ObjectHit, HugeObjectsNeitherOverflowNorHang) {
    const PageRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    CEllipseObject ellipse;
    ellipse.record().rect = huge;
    EXPECT_EQ(ellipse.HitTest(Zoom(1), 0, 0), 1);
    EXPECT_EQ(ellipse.HitTest(Zoom(3), INT32_MIN + 10, INT32_MIN + 10), 0);
    EXPECT_EQ(Line(huge)->HitTest(Zoom(1), 1000000, -1000000), 0);
    const auto tall = Line({0, INT32_MIN, 10, INT32_MAX});
    EXPECT_EQ(tall->HitTest(Zoom(1), 5, 0), 1);
    EXPECT_EQ(tall->HitTest(Zoom(1), 100, 0), 0);
}

TEST(GifObjectTest, HitTestIsTheUnzoomedRectangle) {
    CGifObject gif;
    gif.record().rect = {10, 10, 110, 60};
    DrawContext dc;
    dc.zoomX = dc.zoomY = 0.5f;  // plays no part
    const struct {
        QPoint at;
        int hit;
    } cases[] = {{{10, 10}, 1}, {{109, 59}, 1}, {{100, 50}, 1}, {{110, 30}, 0}, {{60, 60}, 0}, {{9, 30}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gif.HitTest(dc, c.at.x(), c.at.y()), c.hit) << c.at.x() << "," << c.at.y();
}

TEST(WebObjectTest, HitTestIsTheEllipseInscribedInTheZoomedRectangle) {
    CWebObject web;
    web.record().rect = {0, 0, 200, 100};
    DrawContext dc;
    dc.zoomX = dc.zoomY = 0.5f;  // zoomed: (0, 0) to (100, 50)
    const struct {
        QPoint at;
        int hit;
    } cases[] = {{{50, 25}, 1}, {{95, 25}, 1}, {{50, 3}, 1}, {{3, 3}, 0}, {{97, 47}, 0}, {{150, 50}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(web.HitTest(dc, c.at.x(), c.at.y()), c.hit) << c.at.x() << "," << c.at.y();
    web.record().rect = {200, 100, 0, 0};  // corners in either order
    EXPECT_EQ(web.HitTest(dc, 50, 25), 1);
}

}  // namespace
}  // namespace halvio
