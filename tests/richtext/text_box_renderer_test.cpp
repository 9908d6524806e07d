/*
 * Checks how RTF becomes the picture of a text box, and how the same document is drawn at a
 * printer's resolution. The tests read an RTF body into a document, draw it and measure the
 * rectangle the ink covers, so they rest on positions, sizes and colours and not on glyph shapes.
 * Lengths in the RTF are twips, 1440 to an inch, so at 96 dpi a pixel is 15 twips.
 */
#include "player/richtext/text_box_renderer.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include "player/richtext/korean_fonts.h"
#include "player/richtext/rtf_reader.h"
#include "richtext_test_util.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::InkBox;
using test::RichEditRtf;

class TextBoxRenderer : public ::testing::Test {
protected:
    // The fonts must be in place before text is laid out, since line heights and widths come from
    // them.
    void SetUp() override { InstallKoreanFontSubstitutions(); }

    // Reads body into doc_ and draws it. Calls within one test share doc_, and each read replaces
    // what the one before left there. The check is an EXPECT because ASSERT needs a function
    // returning void, so a failed read still goes on to draw.
    QImage Render(const QByteArray& body, int w, int h) {
        EXPECT_TRUE(ReadRtf(RichEditRtf(body), doc_));
        return RenderTextBox(doc_, w, h);
    }

    QTextDocument doc_;
};

// Looks for an exact match, alpha masked off. Antialiased edges blend with the white ground, so a
// hit needs a pixel the glyph covers fully. QRect counts bottom and right as inside, hence the <=;
// in a null rectangle they lie before top and left, so the loops do not run and the answer is
// false.
bool HasColour(const QImage& img, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

TEST_F(TextBoxRenderer, WhitePictureWithBlackAndColouredText) {
    // Font sizes are in half-points: 40 is 20 points, big enough for strokes with the fully
    // covered pixels HasColour needs.
    const QImage img = Render(R"(\fs40 \'c7\'d1\'b1\'db \cf1 \'c7\'d1\'b1\'db)", 300, 80);
    ASSERT_EQ(img.size(), QSize(300, 80));
    EXPECT_EQ(img.pixel(299, 79) & 0xFFFFFF, 0xFFFFFFu);
    const QRect ink = InkBox(img);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(HasColour(img, ink, qRgb(0, 0, 0)));
    EXPECT_TRUE(HasColour(img, ink, qRgb(255, 0, 0)));
    // Text is drawn from the picture's edge: no margin around it.
    EXPECT_LT(ink.left(), 4);
    EXPECT_LT(ink.top(), 10);
}

TEST_F(TextBoxRenderer, AlignmentAndIndentInPixelsAt96Dpi) {
    const int w = 400;
    const QRect left = InkBox(Render(R"(\ql \'c7\'d1\'b1\'db)", w, 40));
    const QRect centre = InkBox(Render(R"(\qc \'c7\'d1\'b1\'db)", w, 40));
    const QRect right = InkBox(Render(R"(\qr \'c7\'d1\'b1\'db)", w, 40));
    const QRect indented = InkBox(Render(R"(\li1440 \'c7\'d1\'b1\'db)", w, 40));
    // A null rectangle would still yield numbers below, so blank pictures are ruled out first.
    ASSERT_FALSE(left.isNull() || centre.isNull() || right.isNull() || indented.isNull());
    EXPECT_NEAR(centre.center().x(), w / 2, 3);
    EXPECT_GT(right.right(), w - 5);
    // One inch of indent is 96 pixels.
    EXPECT_NEAR(indented.left() - left.left(), 96, 1);
    // The indent moves the text without wrapping or scaling it.
    EXPECT_EQ(left.width(), indented.width());
}

TEST_F(TextBoxRenderer, TextWrapsToTheBoxWidth) {
    const QByteArray words = QByteArray(R"(\'c7\'d1\'b1\'db )").repeated(40);
    const QImage img = Render(words, 120, 400);
    const QRect ink = InkBox(img);
    EXPECT_LE(ink.right(), 119);
    EXPECT_GT(ink.height(), 100) << "forty words do not fit one line of 120 pixels";
}

TEST_F(TextBoxRenderer, OnlyLinesThatFitWholeAreDrawn) {
    ASSERT_TRUE(ReadRtf(RichEditRtf(R"(\fs24 A\par B\par C)"), doc_));
    // Laid out at the width the picture gets, so the block positions read here match those of the
    // drawing.
    LayOutForTextBox(doc_, 100);
    const QTextBlock second = doc_.findBlockByNumber(1);
    const QRectF secondRect = doc_.documentLayout()->blockBoundingRect(second);
    // Room for the first line and most of the second: the second is left out.
    const QImage img = RenderTextBox(doc_, 100, int(secondRect.bottom()) - 3);
    ASSERT_FALSE(img.isNull());
    const QRect ink = InkBox(img);
    EXPECT_LT(ink.bottom(), secondRect.top());
    // Even a box lower than one line shows that line, cut.
    EXPECT_FALSE(InkBox(RenderTextBox(doc_, 100, 6)).isNull());
}

TEST_F(TextBoxRenderer, PicturesAreDrawn) {
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The goal size, not the 10 by 10 pixels of the PNG, sets the size on screen.
    const QImage img = Render(
        "{\\pict\\pngblip\\picwgoal300\\pichgoal300 " + test::Encode(red, "PNG").toHex() + "}", 50, 50);
    // 300 twips are 20 pixels.
    const QRect ink = InkBox(img);
    EXPECT_EQ(ink.left(), 0);
    EXPECT_EQ(ink.width(), 20);
    EXPECT_EQ(img.pixel(10, ink.top() + 10) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(TextBoxRenderer, SizesWithoutPicture) {
    ASSERT_TRUE(ReadRtf(RichEditRtf("x"), doc_));
    EXPECT_TRUE(RenderTextBox(doc_, 0, 10).isNull());
    EXPECT_TRUE(RenderTextBox(doc_, 10, 0).isNull());
    EXPECT_TRUE(RenderTextBox(doc_, -5, 10).isNull());
    // Ten thousand million pixels: a size too large gives a null image, just as an empty or
    // negative one does.
    EXPECT_TRUE(RenderTextBox(doc_, 100000, 100000).isNull());
    EXPECT_FALSE(RenderTextBox(doc_, 1, 1).isNull());
}

TEST_F(TextBoxRenderer, RendersTheSameWhateverTheScreen) {
    // Two renderings of one text: the second after the document was laid out on another device.
    const QImage first = Render(R"(\fs30 \'c7\'d1\'b1\'db abc)", 200, 40);
    QImage other(10, 10, QImage::Format_RGB32);
    other.setDotsPerMeterX(7874);  // 200 dpi
    other.setDotsPerMeterY(7874);
    doc_.documentLayout()->setPaintDevice(&other);
    doc_.setTextWidth(50);
    // Layout is lazy: asking for the size forces it now, so the next rendering starts from a
    // finished layout for the wrong device and width.
    doc_.size();
    const QImage second = RenderTextBox(doc_, 200, 40);
    // doc_ outlives other, so its layout must not keep a pointer to it.
    doc_.documentLayout()->setPaintDevice(nullptr);
    EXPECT_EQ(first, second);
}

// Bounds of the pure red pixels: they are copied as black onto a white picture, which InkBox then
// measures without the other ink.
QRect RedBox(const QImage& img) {
    QImage red(img.size(), QImage::Format_RGB32);
    red.fill(Qt::white);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF0000) red.setPixel(x, y, 0);
    return InkBox(red);
}

TEST_F(TextBoxRenderer, PrinterDrawingScalesTheLayoutToTheDevice) {
    QImage square(10, 10, QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(ReadRtf(RichEditRtf("\\li1440 {\\pict\\pngblip\\picwgoal300\\pichgoal300 " +
                                    test::Encode(square, "PNG").toHex() + R"(}\'c7\'d1\'b1\'db)"),
                        doc_));
    const QImage screen = RenderTextBox(doc_, 300, 60);
    // Drawing for the printer needs a layout of its own; the width the document had must be back
    // afterwards.
    const qreal widthBefore = doc_.textWidth();

    QImage page(800, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        // 600 pixels at 192 dpi are as wide as the screen's 300 at 96, so the lines have the same
        // room in both.
        DrawRichText(p, doc_, QRect(20, 30, 600, 120), 192);
    }
    const QRect ink = InkBox(page);
    const QRect screenInk = InkBox(screen);
    ASSERT_FALSE(ink.isNull());
    // Twice the resolution: one inch of indent is 192 pixels from the rectangle's left.
    EXPECT_NEAR(ink.left(), 20 + 2 * screenInk.left(), 3);
    EXPECT_NEAR(ink.width(), 2 * screenInk.width(), 4);
    EXPECT_GE(ink.top(), 30);
    // The picture goes along, twice as large: 300 twips are 40 pixels at 192 dpi.
    EXPECT_EQ(RedBox(screen).width(), 20);
    EXPECT_NEAR(RedBox(page).width(), 40, 1);
    EXPECT_EQ(doc_.textWidth(), widthBefore);
}

// Text boxes from word processors: a Korean heading whose size and bold are associated
// properties, and a table whose cells stand side by side at their \cellx edges.
TEST_F(TextBoxRenderer, EditorHeadingAndTableCells) {
    const QRect body = InkBox(Render(R"(\'c7\'d1\'b1\'db)", 300, 80));
    // There is no plain size or bold keyword here, so larger ink can come only from the associated
    // ones.
    const QRect heading = InkBox(Render(R"({\dbch\af0\ab\afs40\loch \'c7\'d1\'b1\'db})", 300, 80));
    ASSERT_FALSE(body.isNull() || heading.isNull());
    EXPECT_GT(heading.height(), body.height() * 3 / 2);
    EXPECT_GT(heading.width(), body.width() * 3 / 2);

    const QImage table = Render(
        R"(\trowd\cellx1500\cellx4500\pard\intbl \'c7\'d1\cell\cf1 \'b1\'db\cell\row\pard\cf0 \'b3\'a1)", 300,
        80);
    QImage black = table, red = table;
    for (int y = 0; y < table.height(); ++y)
        for (int x = 0; x < table.width(); ++x) {
            const QRgb p = table.pixel(x, y);
            // Paler antialiased edges, such as 255, 150, 150, stay in the black copy. That box may
            // therefore reach into the second cell, and only its bottom edge is compared below.
            const bool isRed = qRed(p) > 200 && qGreen(p) < 100;
            if (isRed)
                black.setPixel(x, y, qRgb(255, 255, 255));
            else
                red.setPixel(x, y, qRgb(255, 255, 255));
        }
    const QRect left = InkBox(black), right = InkBox(red);
    ASSERT_FALSE(left.isNull() || right.isNull());
    // The second cell runs from 1500 / 15 = 100 to 4500 / 15 = 300 pixels.
    EXPECT_GE(right.left(), 100);  // 1500 twips
    EXPECT_LT(right.right(), 300);
    EXPECT_LT(right.top(), left.bottom());     // one row
    EXPECT_GT(left.bottom(), right.bottom());  // the paragraph after the table is below it
}

}  // namespace
}  // namespace halvio
