// Text boxes: the picture rendered at the first draw, its transparent copy at zoom 1, the text drawn
// again at any other size shown, and the text laid out for the printer in its twips rectangle.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/text_object.h"
#include "player/document/text_picture_budget.h"
#include "player/document/view_transform.h"
#include "player/richtext/korean_fonts.h"

namespace halvio {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGreen = 0xFF00FF00;

// Large bold red letters: their strokes have solid cores, so pure red pixels exist.
const std::string kRedText =
    "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\f0\\fs72\\b\\cf1 HI\\'c7\\'d1\\par}";
const std::string kBlackText =
    "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
    "\\pard\\f0\\fs20 \\'c7\\'d1\\'b1\\'db text box\\par second line\\par}";

class TextDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallKoreanFontSubstitutions(); }

    // A text box read through Load, as a page file holds it.
    static std::unique_ptr<CTextObject> Loaded(PageRect rect, const std::string& rtf) {
        CTextObject source;
        source.record().rect = rect;
        source.SetRtf(rtf);
        ByteWriter out;
        source.Save(out, 1.15);
        auto text = std::make_unique<CTextObject>();
        ByteReader in(out.bytes());
        EXPECT_TRUE(text->Load(in, LoadContext{1.15, {}, nullptr}));
        return text;
    }

    static QImage Page(QRgb colour, QSize size = {200, 120}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    static void Draw(CTextObject& text, QImage& page, float zoom, int onScreen = 1) {
        QPainter painter(&page);
        DrawContext dc{&painter, onScreen, zoom, zoom, std::nullopt};
        text.Draw(dc, onScreen);
    }
};

TEST_F(TextDrawTest, TheFirstDrawRendersThePictureOnceAtTheBoxSize) {
    const auto text = Loaded({10, 10, 130, 60}, kBlackText);
    // Load only keeps the text; the box is still hit where its rectangle's ellipse is.
    EXPECT_FALSE(text->rendered());
    EXPECT_TRUE(text->picture().isNull());
    const DrawContext view{nullptr, 1, 1.0f, 1.0f, std::nullopt};
    EXPECT_TRUE(text->HitTest(view, 70, 35));
    EXPECT_FALSE(text->HitTest(view, 11, 11));
    EXPECT_FALSE(text->rendered());
    QImage page = Page(kWhite);
    Draw(*text, page, 1.0f);
    ASSERT_TRUE(text->rendered());
    const QImage picture = text->picture();
    // Drawn on white at zoom 1, the page is the picture.
    EXPECT_EQ(page.copy(10, 10, 120, 50), picture);
    // Rendering up front gives the same picture, so what is drawn does not depend on when.
    const auto early = Loaded({10, 10, 130, 60}, kBlackText);
    ASSERT_TRUE(early->Render());
    EXPECT_EQ(early->picture(), picture);
    EXPECT_EQ(picture.size(), QSize(120, 50));
    int ink = 0, clear = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) (picture.pixel(x, y) == kWhite ? clear : ink)++;
    EXPECT_GT(ink, 50);
    EXPECT_GT(clear, ink);
    // Text starts at the top-left corner (no margin): ink in the first rows and columns.
    bool topLeftInk = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) topLeftInk |= picture.pixel(x, y) != kWhite;
    EXPECT_TRUE(topLeftInk);
    // Only the inked part is kept, and it is that part of the picture (before a draw keys its
    // white out).
    const QRect inked(early->inkOrigin(), early->ink().size());
    EXPECT_TRUE(picture.rect().contains(inked));
    EXPECT_LT(inked.width() * inked.height(), 120 * 50);
    EXPECT_EQ(early->ink(), picture.copy(inked).convertToFormat(early->ink().format()));
}

TEST_F(TextDrawTest, AtZoomOneAndAboveWhiteIsTransparentAndTheRestReplacesThePage) {
    const auto text = Loaded({10, 10, 130, 60}, kRedText);
    QImage page = Page(kGreen);
    Draw(*text, page, 1.0f);
    const QImage picture = text->picture();
    bool pureRed = false;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb got = page.pixel(x, y);
            const bool inBox = x >= 10 && x < 130 && y >= 10 && y < 60;
            const QRgb source = inBox ? picture.pixel(x - 10, y - 10) : 0;
            const QRgb want = inBox && source != kWhite ? source : kGreen;
            ASSERT_EQ(got, want) << x << "," << y;
            pureRed |= got == 0xFFFF0000;
            ASSERT_NE(got, kWhite) << x << "," << y;
        }
    EXPECT_TRUE(pureRed);

    // Enlarged, each page pixel is the page or an opaque picture pixel, never the picture's white.
    QImage big = Page(kGreen, {300, 160});
    Draw(*text, big, 2.0f);
    int ink = 0;
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) {
            const QRgb got = big.pixel(x, y);
            ASSERT_NE(got, kWhite);
            if (got != kGreen) {
                ++ink;
                ASSERT_TRUE(x >= 20 && x < 260 && y >= 20 && y < 120) << x << "," << y;
            }
        }
    EXPECT_GT(ink, 3 * 100);
}

// Pixels of image within (each channel) tolerance of colour.
int Near(const QImage& image, QRgb colour, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= tolerance &&
                 std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                 std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

// Light yellow and light blue text on a dark page, at the zooms a fitted window gives: the text
// keeps its colours. (A shrinking stretch that ANDs pixels turned both dark.)
TEST_F(TextDrawTest, LightTextOnADarkPageKeepsItsColoursAtEveryZoom) {
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
        "{\\colortbl ;\\red255\\green255\\blue160;\\red160\\green200\\blue255;}"
        "\\pard\\f0\\fs40\\b\\cf1 Yellow \\'c7\\'d1\\par\\cf2 Blue \\'b1\\'db\\par}";
    constexpr QRgb kDark = 0xFF102040, kYellow = 0xFFFFFFA0, kBlue = 0xFFA0C8FF;
    const PageRect box{10, 10, 210, 110};
    const auto drawn = [&](float zoom) {
        const auto text = Loaded(box, rtf);
        QImage page = Page(kDark, {int(230 * zoom), int(130 * zoom)});
        Draw(*text, page, zoom);
        return page;
    };
    const QImage full = drawn(1.0f);
    const int yellow = Near(full, kYellow), blue = Near(full, kBlue);
    ASSERT_GT(yellow, 200);
    ASSERT_GT(blue, 200);
    const struct { float zoom; } table[] = {{0.5f}, {0.77f}, {2.0f}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.zoom);
        const QImage page = drawn(row.zoom);
        const double area = double(row.zoom) * row.zoom;
        // About as much of each colour as the text covers at this size.
        EXPECT_GT(Near(page, kYellow), yellow * area * 0.4);
        EXPECT_GT(Near(page, kBlue), blue * area * 0.4);
        // Nothing the text left is darker than the page around it: no dark red, no dark blue.
        int darkened = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                darkened += p != kDark && qGray(p) < qGray(kDark) + 10;
            }
        EXPECT_EQ(darkened, 0);
        // The box's white is transparent at every size: the page shows around the letters.
        EXPECT_EQ(Near(page, kWhite, 0), 0);
        EXPECT_GT(Near(page, kDark, 0), page.width() * page.height() / 2);
    }
    // Enlarged, the text is drawn at its size, not as the picture's pixels doubled: blocks of 2 x 2
    // pixels along the strokes' edges are not all one colour.
    const QImage big = drawn(2.0f);
    int mixed = 0;
    for (int y = 0; y + 1 < big.height(); y += 2)
        for (int x = 0; x + 1 < big.width(); x += 2) {
            const QRgb p = big.pixel(x, y);
            mixed += big.pixel(x + 1, y) != p || big.pixel(x, y + 1) != p || big.pixel(x + 1, y + 1) != p;
        }
    EXPECT_GT(mixed, 100);
}

TEST_F(TextDrawTest, ThinBlackTextOnWhiteStaysDarkWhenSmall) {
    const auto text = Loaded({0, 0, 200, 60}, kBlackText);
    QImage full = Page(kWhite, {200, 60});
    Draw(*text, full, 1.0f);
    QImage half = Page(kWhite, {100, 30});
    Draw(*text, half, 0.5f);
    const auto darkest = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 64;
        return n;
    };
    ASSERT_GT(darkest(full), 100);
    // Half the size in each direction keeps black strokes black, about a quarter of them or more.
    EXPECT_GT(darkest(half), darkest(full) / 5);
}

// A zoom is laid out once and kept within the pictures' budget: the next repaint draws the same
// pixels; a budget without room for it still shows the text the same way, for that drawing only.
TEST_F(TextDrawTest, TheTextAtTheSizeShownIsKeptWithinTheBudget) {
    CTextPictureBudget& budget = CTextPictureBudget::Instance();
    const qint64 saved = budget.budget();
    const qint64 base = budget.heldBytes();
    QImage first = Page(kGreen, {300, 160});
    qint64 atOne = 0;
    {
        const auto text = Loaded({10, 10, 130, 60}, kRedText);
        QImage page = Page(kGreen);
        Draw(*text, page, 1.0f);
        atOne = budget.heldBytes() - base;
        Draw(*text, first, 2.0f);
        EXPECT_GT(budget.heldBytes() - base, atOne);
        QImage again = Page(kGreen, {300, 160});
        Draw(*text, again, 2.0f);
        EXPECT_EQ(again, first);
    }
    EXPECT_EQ(budget.heldBytes(), base);

    // Room for the picture at its own size, not for the one twice as large.
    budget.SetBudget(base + 2 * atOne);
    const auto text = Loaded({10, 10, 130, 60}, kRedText);
    QImage page = Page(kGreen);
    Draw(*text, page, 1.0f);
    QImage tight = Page(kGreen, {300, 160});
    Draw(*text, tight, 2.0f);
    EXPECT_EQ(tight, first);
    EXPECT_EQ(text->pictureSize(), QSize(120, 50));
    EXPECT_LE(budget.heldBytes(), base + 2 * atOne);
    budget.SetBudget(saved);
}

// On a screen scaled by two the text is drawn at the device's pixels: as at zoom 2 on a plain
// screen, on images and on other devices alike, within the painter's translation and clip.
TEST_F(TextDrawTest, AtDevicePixelRatioTwoTextIsDrawnAtTheDevicesResolution) {
    const auto text = Loaded({10, 10, 130, 60}, kRedText);
    const auto paint = [&](QPaintDevice* device, float zoom) {
        QPainter painter(device);
        DrawContext dc{&painter, 1, zoom, zoom, std::nullopt};
        text->Draw(dc, 1);
    };
    QImage plain = Page(kGreen, {400, 240});
    paint(&plain, 2.0f);
    QImage scaled = Page(kGreen, {400, 240});
    scaled.setDevicePixelRatio(2.0);
    paint(&scaled, 1.0f);
    QPixmap pixmap(400, 240);
    pixmap.fill(QColor(kGreen));
    pixmap.setDevicePixelRatio(2.0);
    paint(&pixmap, 1.0f);
    scaled.setDevicePixelRatio(1.0);
    EXPECT_EQ(scaled, plain);
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_RGB32), plain);
}

TEST_F(TextDrawTest, ShrinkingWithAndKeepsThinStrokes) {
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y) picture.setPixel(3, y, 0xFF000000);
    picture.setPixel(8, 8, 0xFF0000FF);
    const QImage half = CTextObject::StretchAnd(picture, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const QRgb want = x == 1 ? 0xFF000000 : (x == 4 && y == 4 ? 0xFF0000FF : kWhite);
            EXPECT_EQ(half.pixel(x, y), want) << x << "," << y;
        }
    // Growing repeats pixels.
    const QImage twice = CTextObject::StretchAnd(picture, 20, 20);
    EXPECT_EQ(twice.pixel(6, 0), 0xFF000000);
    EXPECT_EQ(twice.pixel(7, 19), 0xFF000000);
    EXPECT_EQ(twice.pixel(8, 5), kWhite);
    EXPECT_TRUE(CTextObject::StretchAnd(picture, 0, 5).isNull());
    EXPECT_TRUE(CTextObject::StretchAnd(QImage(), 5, 5).isNull());
}

TEST_F(TextDrawTest, OnScreenFlagZeroMovesTheBoxDown) {
    const auto text = Loaded({10, 10, 130, 60}, kBlackText);
    const auto lower = Loaded({10, 30, 130, 80}, kBlackText);
    QImage shifted = Page(kGreen), direct = Page(kGreen);
    Draw(*text, shifted, 1.0f, 0);
    Draw(*lower, direct, 1.0f, 1);
    EXPECT_EQ(shifted, direct);
    // The text is there, inside the lower box only.
    QRect ink;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            if (direct.pixel(x, y) != kGreen) ink |= QRect(x, y, 1, 1);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(QPoint(10, 30), QPoint(129, 79)).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
}

TEST_F(TextDrawTest, BoxesWithoutAreaShowNothing) {
    for (const PageRect& r :
         {PageRect{10, 10, 10, 60}, PageRect{10, 10, 130, 10}, PageRect{130, 10, 10, 60}}) {
        const auto text = Loaded(r, kRedText);
        for (float zoom : {1.0f, 0.5f}) {
            QImage page = Page(kGreen);
            Draw(*text, page, zoom);
            EXPECT_EQ(page, Page(kGreen));
        }
        EXPECT_TRUE(text->rendered());
        EXPECT_TRUE(text->picture().isNull());
    }
}

TEST_F(TextDrawTest, ATextSetInCodeIsRenderedAtItsFirstDraw) {
    CTextObject text;
    text.record().rect = {0, 0, 120, 50};
    text.SetRtf(kBlackText);
    EXPECT_FALSE(text.rendered());
    QImage page = Page(kWhite);
    Draw(text, page, 1.0f);
    EXPECT_TRUE(text.rendered());
    EXPECT_NE(page, Page(kWhite));
    const QImage before = text.picture();
    EXPECT_FALSE(before.isNull());
    text.SetRtf(kRedText);
    QImage red = Page(kWhite);
    Draw(text, red, 1.0f);
    EXPECT_NE(text.picture(), before);
}

TEST_F(TextDrawTest, PrinterLaysTheTextOutInItsTwipsRectangle) {
    const auto text = Loaded({10, 10, 110, 40}, kBlackText);
    QImage page(800, 1000, QImage::Format_RGB32);
    page.fill(kWhite);
    page.setDotsPerMeterX(qRound(600 / 0.0254));
    page.setDotsPerMeterY(qRound(600 / 0.0254));
    {
        QPainter painter(&page);
        DrawContext dc{&painter, 0, 1.0f, 1.0f, PrinterMetricsOf(page)};
        ASSERT_EQ(dc.printer->dpiX, 600);
        text->Draw(dc, 0);
    }
    // Printing reads the text itself; the screen picture is still to be made.
    EXPECT_FALSE(text->rendered());
    // Twips: left 10 * 6 * 1440 / 600 = 144, top 144 + 720, right 1584, bottom 576 + 1440; in
    // device pixels (60, 360)-(660, 840).
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != kWhite) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(QRect(QPoint(60, 360), QPoint(659, 839)).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    EXPECT_LT(ink.left(), 60 + 20);
    EXPECT_LT(ink.top(), 360 + 40);
    // Two lines of ten-point text at 600 dpi are well over a hundred pixels tall.
    EXPECT_GT(ink.height(), 100);
}

}  // namespace
}  // namespace halvio
