// Text boxes: the picture rendered at the first draw, its transparent copy at zoom 1 and above, the AND copy
// below 1, and the text laid out for the printer in its twips rectangle.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/text_object.h"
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

TEST_F(TextDrawTest, BelowZoomOneThePictureIsAndedIntoThePage) {
    const auto text = Loaded({10, 10, 130, 60}, kRedText);
    QImage page = Page(kGreen);
    Draw(*text, page, 0.5f);
    // (10, 10)-(130, 60) at 0.5 is (5, 5) with size 60 x 25.
    const QImage copy = CTextObject::StretchAnd(text->picture(), 60, 25);
    ASSERT_EQ(copy.size(), QSize(60, 25));
    bool black = false;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb got = page.pixel(x, y);
            const bool inBox = x >= 5 && x < 65 && y >= 5 && y < 30;
            const QRgb want = inBox ? (kGreen & copy.pixel(x - 5, y - 5)) : kGreen;
            ASSERT_EQ(got, want) << x << "," << y;
            // AND with a green page takes the red away: red text shows black, unlike at zoom 1.
            ASSERT_EQ(qRed(got), 0);
            black |= got == 0xFF000000;
        }
    EXPECT_TRUE(black);
    // A second draw at the same zoom gives the same page (the copy is kept, not degraded).
    QImage again = Page(kGreen);
    Draw(*text, again, 0.5f);
    EXPECT_EQ(again, page);
}

// Painting an image, the AND is done in place; on any other raster device by the paint engine's
// raster operation. Both honour the painter's translation and clip alike.
TEST_F(TextDrawTest, TheAndCopyIsTheSameOnImagesAndOtherDevices) {
    const auto text = Loaded({10, 10, 130, 60}, kRedText);
    const auto paint = [&](QPaintDevice* device, bool withText) {
        QPainter painter(device);
        painter.fillRect(0, 0, 200, 120, QColor(kGreen));
        painter.fillRect(40, 0, 30, 120, QColor(0x80, 0xC0, 0xFF));
        painter.translate(3, 4);
        painter.setClipRect(0, 0, 50, 100);
        DrawContext dc{&painter, 1, 0.5f, 0.5f, std::nullopt};
        if (withText) text->Draw(dc, 1);
    };
    for (const qreal ratio : {1.0, 2.0}) {
        QImage image(200 * ratio, 120 * ratio, QImage::Format_RGB32);
        QImage background(image.size(), QImage::Format_RGB32);
        QPixmap pixmap(image.size());
        for (QPaintDevice* d : {static_cast<QPaintDevice*>(&image), static_cast<QPaintDevice*>(&background)})
            static_cast<QImage*>(d)->setDevicePixelRatio(ratio);
        pixmap.setDevicePixelRatio(ratio);
        paint(&image, true);
        paint(&background, false);
        paint(&pixmap, true);
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_RGB32), image) << ratio;
        EXPECT_NE(image, background) << ratio;
        // The clip held: the box reaches x = 68 on the device, but nothing from x = 53 on changed.
        const QRect right(QPoint(53 * ratio, 0), image.rect().bottomRight());
        EXPECT_EQ(image.copy(right), background.copy(right)) << ratio;
    }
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
