// What RTF says about layout beyond fonts and paragraphs: hidden text, super- and subscripts and
// raised text, line spacing, tab stops, and pictures other than PNG and JPEG.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <ostream>
#include <string>

#include "player/richtext/korean_fonts.h"
#include "player/richtext/rich_text_format.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/text_box_renderer.h"
#include "richtext_test_util.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::BlockAt;
using test::BlockTexts;
using test::FormatOf;
using test::InkBox;
using test::RichEditRtf;

class RtfLayout : public ::testing::Test {
protected:
    void SetUp() override { InstallKoreanFontSubstitutions(); }

    // The body laid out and rendered as a text box.
    static QImage Render(const QByteArray& body, int w = 400, int h = 120) {
        QTextDocument doc;
        LayOutForTextBox(doc, w);
        EXPECT_TRUE(ReadRtf(RichEditRtf(body), doc));
        return RenderTextBox(doc, w, h);
    }
};

// ---- hidden text

// The hidden runs of a document: their text, from the inline objects that stand for them.
QStringList HiddenRuns(const QTextDocument& doc) {
    QStringList runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.objectType() == kHiddenTextObject) runs << f.stringProperty(kHiddenTextProperty);
        }
    return runs;
}

struct HiddenCase {
    const char* name;
    QByteArray body;
    QString shown;  // the body with its hidden text taken out
    QStringList hidden;
    friend void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }
};

class RtfHiddenText : public RtfLayout, public ::testing::WithParamInterface<HiddenCase> {};

// Hidden text is kept, takes no room and leaves no ink: the box looks as if it were not there.
TEST_P(RtfHiddenText, IsKeptButNotDrawn) {
    const HiddenCase& c = GetParam();
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(RichEditRtf(c.body), doc));
    EXPECT_EQ(HiddenRuns(doc), c.hidden);
    QString text = BlockTexts(doc);
    text.remove(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(text, c.shown);
    // Drawn, the box is as wide and as high as without the hidden text (a pixel more or less: the
    // run around it is shaped in parts), and far smaller than with that text shown.
    const QByteArray shownBody = c.shown.toUtf8().replace("\n", "\\par ");
    const QRect withHidden = InkBox(Render("\\fs28 " + c.body));
    const QRect without = InkBox(Render("\\fs28 " + shownBody));
    QByteArray visibleBody = c.body;
    visibleBody.replace("\\v ", "\\v0 ");
    const QRect visible = InkBox(Render("\\fs28 " + visibleBody));
    ASSERT_FALSE(withHidden.isNull());
    EXPECT_NEAR(withHidden.left(), without.left(), 1);
    EXPECT_NEAR(withHidden.right(), without.right(), 1);
    EXPECT_EQ(withHidden.top(), without.top());
    EXPECT_EQ(withHidden.bottom(), without.bottom());
    if (!c.hidden.isEmpty()) {
        EXPECT_GT(visible.width() * visible.height(), withHidden.width() * withHidden.height() + 50);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfHiddenText,
    ::testing::Values(
        HiddenCase{"group", R"(ab{\v WWWWWW}cd)", "abcd", {"WWWWWW"}},
        HiddenCase{"switched_off", R"(ab\v WW\v0 cd)", "abcd", {"WW"}},
        HiddenCase{"korean_and_tab", R"(a{\v \'c7\'d1\tab x}b)", "ab", {"한\tx"}},
        HiddenCase{"plain_ends_it", R"(a\v W\plain\fs28 b)", "ab", {"W"}},
        HiddenCase{"two_paragraphs", R"(a{\v W\par X}b)", "a\nb", {"W", "X"}},
        HiddenCase{"picture_not_shown", R"(a{\v{\pict\wmetafile8\picwgoal900\pichgoal900 00}}b)", "ab", {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- super- and subscripts, raised and lowered text

struct ScriptCase {
    const char* name;
    QByteArray body;  // "x" is the text checked
    QTextCharFormat::VerticalAlignment vertical;
    int raise;  // half-points
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class RtfScripts : public RtfLayout, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(RtfScripts, Format) {
    const ScriptCase& c = GetParam();
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(RichEditRtf(c.body), doc));
    const QTextCharFormat f = FormatOf(doc, "x");
    if (c.raise == 0) {
        EXPECT_EQ(f.verticalAlignment(), c.vertical);
        EXPECT_FALSE(f.hasProperty(kRaiseProperty));
        EXPECT_EQ(f.baselineOffset(), 0);
    } else {
        // The layout moves a baseline only for these alignments.
        EXPECT_EQ(f.verticalAlignment(),
                  c.vertical == QTextCharFormat::AlignNormal ? QTextCharFormat::AlignBaseline : c.vertical);
        EXPECT_EQ(f.intProperty(kRaiseProperty), c.raise);
        EXPECT_GT(f.baselineOffset() * c.raise, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfScripts,
    ::testing::Values(ScriptCase{"super", R"(a{\super x})", QTextCharFormat::AlignSuperScript, 0},
                      ScriptCase{"sub", R"(a{\sub x})", QTextCharFormat::AlignSubScript, 0},
                      ScriptCase{"nosupersub", R"(\super a\nosupersub x)", QTextCharFormat::AlignNormal, 0},
                      ScriptCase{"group_ends_super", R"({\super a}x)", QTextCharFormat::AlignNormal, 0},
                      ScriptCase{"plain_ends_sub", R"(\sub a\plain x)", QTextCharFormat::AlignNormal, 0},
                      ScriptCase{"up", R"(a\up6 x)", QTextCharFormat::AlignNormal, 6},
                      ScriptCase{"up_default", R"(a\up x)", QTextCharFormat::AlignNormal, 6},
                      ScriptCase{"dn", R"(a\dn4 x)", QTextCharFormat::AlignNormal, -4},
                      ScriptCase{"up0_ends_it", R"(\up6 a\up0 x)", QTextCharFormat::AlignNormal, 0},
                      ScriptCase{"super_and_up", R"(\super\up2 x)", QTextCharFormat::AlignSuperScript, 2}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The top and bottom rows with ink in the columns [x0, x1) of an image.
std::pair<int, int> InkRows(const QImage& img, int x0, int x1) {
    int top = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                if (top < 0) top = y;
                bottom = y;
            }
    return {top, bottom};
}

TEST_F(RtfLayout, RaisedAndLoweredTextIsDrawnAboveAndBelowTheLine) {
    // Left half normal, right half moved: compare the ink of the two halves. An empty first line
    // leaves room above (the line does not grow for raised text).
    const auto halves = [&](const QByteArray& moved) {
        const QImage img = Render("\\fs40 \\line MMMM" + moved + "MMMM}", 400, 160);
        const int split = InkBox(Render("\\fs40 \\line MMMM", 400, 160)).right() + 1;
        return std::pair{InkRows(img, 0, split), InkRows(img, split, img.width())};
    };
    const auto [normal, up] = halves(R"({\up20 )");
    EXPECT_NEAR(normal.first - up.first, 10 * 96 / 72, 3);  // 10 points higher
    EXPECT_NEAR(normal.second - up.second, 10 * 96 / 72, 3);
    const auto [normal2, down] = halves(R"({\dn12 )");
    EXPECT_NEAR(down.second - normal2.second, 6 * 96 / 72, 3);
    const auto [normal3, super] = halves(R"({\super )");
    EXPECT_LT(super.first, normal3.first + 1);
    EXPECT_LT(super.second, normal3.second - 4);  // raised and smaller
    const auto [normal4, sub] = halves(R"({\sub )");
    EXPECT_GT(sub.second, normal4.second);
}

// ---- line spacing

struct SpacingCase {
    const char* name;
    QByteArray words;
    int type;  // QTextBlockFormat::LineHeightTypes, SingleHeight for none
    qreal value;
    friend void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.name; }
};

class RtfLineSpacing : public RtfLayout, public ::testing::WithParamInterface<SpacingCase> {};

// Line heights in pixels at 96 dpi, or percent of single spacing; the lines of a laid out box
// are that far apart.
TEST_P(RtfLineSpacing, BlockFormatAndLayout) {
    const SpacingCase& c = GetParam();
    QTextDocument doc;
    LayOutForTextBox(doc, 400);
    ASSERT_TRUE(ReadRtf(RichEditRtf(c.words + R"( \fs20 one\line two\par)"), doc));
    const QTextBlockFormat f = BlockAt(doc, 0).blockFormat();
    if (c.type == QTextBlockFormat::SingleHeight) {
        EXPECT_FALSE(f.hasProperty(QTextFormat::LineHeight));
    } else {
        EXPECT_EQ(f.lineHeightType(), c.type);
        EXPECT_DOUBLE_EQ(f.lineHeight(), c.value);
    }
    doc.documentLayout()->documentSize();  // lays the text out
    const QTextLayout* layout = BlockAt(doc, 0).layout();
    ASSERT_EQ(layout->lineCount(), 2);
    const qreal single = layout->lineAt(0).height();
    const qreal pitch = layout->lineAt(1).y() - layout->lineAt(0).y();
    switch (c.type) {
        case QTextBlockFormat::FixedHeight:
            EXPECT_NEAR(pitch, c.value, 0.5);
            break;
        case QTextBlockFormat::MinimumHeight:
            EXPECT_NEAR(pitch, std::max(c.value, single), 0.5);
            break;
        case QTextBlockFormat::ProportionalHeight:
            EXPECT_NEAR(pitch, single * c.value / 100, 0.5);
            break;
        default:
            EXPECT_NEAR(pitch, single, 0.5);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfLineSpacing,
    ::testing::Values(SpacingCase{"none", "", QTextBlockFormat::SingleHeight, 0},
                      SpacingCase{"exact", R"(\sl-480\slmult0)", QTextBlockFormat::FixedHeight, 32},
                      SpacingCase{"exact_smaller", R"(\sl-150)", QTextBlockFormat::FixedHeight, 10},
                      SpacingCase{"at_least", R"(\sl600\slmult0)", QTextBlockFormat::MinimumHeight, 40},
                      SpacingCase{"at_least_below_single", R"(\sl30)", QTextBlockFormat::MinimumHeight, 2},
                      SpacingCase{"double", R"(\sl480\slmult1)", QTextBlockFormat::ProportionalHeight, 200},
                      SpacingCase{"one_and_a_half", R"(\sl360\slmult1)", QTextBlockFormat::ProportionalHeight,
                                  150},
                      SpacingCase{"auto_1000", R"(\sl1000)", QTextBlockFormat::SingleHeight, 0},
                      SpacingCase{"pard_resets", R"(\sl-480\pard)", QTextBlockFormat::SingleHeight, 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- tab stops

TEST_F(RtfLayout, TabStopsInPixelsWithTheirKinds) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(RichEditRtf(R"(\tx720\tqr\tx2880\tqc\tx4320\tqdec\tx5760 a\par\pard b\par)"), doc));
    const QList<QTextOption::Tab> tabs = BlockAt(doc, 0).blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 4);
    const QTextOption::Tab want[] = {{48, QTextOption::LeftTab},
                                     {192, QTextOption::RightTab},
                                     {288, QTextOption::CenterTab},
                                     {384, QTextOption::DelimiterTab, QChar('.')}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(tabs[i] == want[i]) << i << ": " << tabs[i].position;
    EXPECT_TRUE(BlockAt(doc, 1).blockFormat().tabPositions().isEmpty());  // \pard clears them
}

struct TabCase {
    const char* name;
    QByteArray body;
    const char* find;  // the text measured
    int edge;          // the x of the start (left, decimal) or end (right) of it, or its centre
    enum { Start, End, Centre } measure;
    friend void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }
};

class RtfTabLayout : public RtfLayout, public ::testing::WithParamInterface<TabCase> {};

// The text after a tab lines up with its stop, in pixels at 96 dpi.
TEST_P(RtfTabLayout, TextLinesUpWithTheStop) {
    const TabCase& c = GetParam();
    QTextDocument doc;
    LayOutForTextBox(doc, 500);
    ASSERT_TRUE(ReadRtf(RichEditRtf(c.body), doc));
    doc.documentLayout()->documentSize();
    const QTextBlock b = BlockAt(doc, 0);
    const QString find = QString::fromLatin1(c.find);
    const int at = b.text().indexOf(find);
    ASSERT_GE(at, 0);
    const QTextLine line = b.layout()->lineAt(0);
    const qreal start = line.cursorToX(at), end = line.cursorToX(at + find.size());
    const qreal x = c.measure == TabCase::Start ? start : c.measure == TabCase::End ? end : (start + end) / 2;
    EXPECT_NEAR(x, c.edge, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfTabLayout,
    ::testing::Values(TabCase{"left", R"(\tx1500 a\tab xyz)", "xyz", 100, TabCase::Start},
                      TabCase{"second_left", R"(\tx300\tx3000 a\tab\tab xyz)", "xyz", 200, TabCase::Start},
                      TabCase{"right", R"(\tqr\tx3000 a\tab xyz)", "xyz", 200, TabCase::End},
                      TabCase{"centre", R"(\tqc\tx3000 a\tab xyz)", "xyz", 200, TabCase::Centre},
                      TabCase{"decimal", R"(\tqdec\tx3000 a\tab 123.45)", ".", 200, TabCase::Start}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- bitmaps and metafiles

void Le(QByteArray& b, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A DIB of width x height at bits per pixel: BITMAPINFOHEADER, palette, rows (bottom-up unless
// topDown) padded to four bytes. value(x, y) is the palette index or the 0xRRGGBB colour.
QByteArray Dib(int width, int height, int bits, const QList<QRgb>& palette,
               const std::function<quint32(int, int)>& value, bool topDown = false) {
    QByteArray b;
    Le(b, 40, 4);
    Le(b, width, 4);
    Le(b, quint32(topDown ? -height : height), 4);
    Le(b, 1, 2);
    Le(b, bits, 2);
    for (int i = 0; i < 3; ++i) Le(b, 0, 4);  // BI_RGB, image size, x resolution
    Le(b, 0, 4);                              // y resolution
    Le(b, palette.size(), 4);
    Le(b, 0, 4);
    for (QRgb c : palette) Le(b, c & 0xFFFFFF, 4);
    const int stride = (width * bits + 31) / 32 * 4;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        QByteArray row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const quint32 v = value(x, y);
            auto* p = reinterpret_cast<uchar*>(row.data());
            if (bits < 8) {
                const int bit = x * bits;
                p[bit / 8] |= uchar(v << (8 - bits - bit % 8));
            } else if (bits == 8) {
                p[x] = uchar(v);
            } else {
                for (int k = 0; k < bits / 8; ++k) p[x * bits / 8 + k] = uchar(k < 3 ? v >> (8 * k) : 0);
            }
        }
        b.append(row);
    }
    return b;
}

// A 5 x 3 picture: red on the left column, blue in the bottom right corner, white elsewhere.
QRgb Pattern(int x, int y) { return x == 0 ? 0xFF0000 : (x == 4 && y == 2 ? 0x0000FF : 0xFFFFFF); }

struct BitmapCase {
    const char* name;
    QByteArray group;  // the \pict group
    QSize pixels;      // of the image, null when there is no picture
    QSizeF shown;      // the format's size
    bool pattern;      // whether the image is Pattern
    friend void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }
};

QByteArray DibGroup(const QByteArray& words, const QByteArray& dib) {
    return "{\\pict\\dibitmap0" + words + " " + dib.toHex() + "}";
}

const QList<QRgb> kPalette = {0xFFFFFF, 0xFF0000, 0x0000FF};
quint32 Indexed(int x, int y) { return Pattern(x, y) == 0xFF0000 ? 1 : Pattern(x, y) == 0x0000FF ? 2 : 0; }

std::vector<BitmapCase> BitmapCases() {
    const QByteArray mono = Dib(5, 3, 1, {0x000000, 0xFFFFFF}, [](int x, int) { return x == 0 ? 0u : 1u; });
    // A \wbitmap: rows from the top, word aligned (2 bytes for 5 pixels at 1 bit, 16 at 24 bits).
    QByteArray wmono, wrgb;
    for (int y = 0; y < 3; ++y) {
        Le(wmono, 0x7F, 1);  // 0111 1111: the first pixel black, the others white
        Le(wmono, 0, 1);
        for (int x = 0; x < 5; ++x) Le(wrgb, Pattern(x, y), 3);
        Le(wrgb, 0, 1);
    }
    return {
        {"dib_1bpp", DibGroup("\\picw5\\pich3", mono), {5, 3}, {5, 3}, false},
        {"dib_4bpp", DibGroup("", Dib(5, 3, 4, kPalette, Indexed)), {5, 3}, {5, 3}, true},
        {"dib_8bpp", DibGroup("", Dib(5, 3, 8, kPalette, Indexed)), {5, 3}, {5, 3}, true},
        {"dib_24bpp", DibGroup("", Dib(5, 3, 24, {}, Pattern)), {5, 3}, {5, 3}, true},
        {"dib_32bpp", DibGroup("", Dib(5, 3, 32, {}, Pattern)), {5, 3}, {5, 3}, true},
        {"dib_top_down", DibGroup("", Dib(5, 3, 24, {}, Pattern, true)), {5, 3}, {5, 3}, true},
        {"dib_goal_size",
         DibGroup("\\picwgoal1500\\pichgoal600", Dib(5, 3, 24, {}, Pattern)),
         {5, 3},
         {100, 40},
         true},
        {"dib_truncated", DibGroup("", Dib(5, 3, 24, {}, Pattern).left(60)), {}, {}, false},
        {"dib_bad_header", "{\\pict\\dibitmap0 28000000}", {}, {}, false},
        {"wbitmap_24",
         "{\\pict\\wbitmap0\\picw5\\pich3\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes16 " + wrgb.toHex() + "}",
         {5, 3},
         {5, 3},
         true},
        {"wbitmap_1",
         "{\\pict\\wbitmap0\\picw5\\pich3\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 " + wmono.toHex() + "}",
         {5, 3},
         {5, 3},
         false},
        {"wbitmap_short",
         "{\\pict\\wbitmap0\\picw5\\pich3\\wbmbitspixel24\\wbmwidthbytes16 00ff}",
         {},
         {},
         false},
        // Metafiles are not drawn but keep their room: goals in twips, else HIMETRIC sizes.
        {"wmf_goal",
         "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal900\\pichgoal450 0100090000}",
         {1, 1},
         {60, 30},
         false},
        {"wmf_himetric", "{\\pict\\wmetafile8\\picw2540\\pich1270 0100090000}", {1, 1}, {96, 48}, false},
        {"emf_goal_scaled",
         "{\\pict\\emfblip\\picwgoal1500\\pichgoal750\\picscalex50 01000000}",
         {1, 1},
         {50, 50},
         false},
        {"wmf_without_size", "{\\pict\\wmetafile8 0100090000}", {}, {}, false},
    };
}

class RtfBitmaps : public RtfLayout, public ::testing::WithParamInterface<BitmapCase> {};

TEST_P(RtfBitmaps, Read) {
    const BitmapCase& c = GetParam();
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(RichEditRtf("a" + c.group + "b"), doc));
    const auto images = test::Images(doc);
    QString text = BlockTexts(doc);
    text.remove(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(text, "ab");
    if (c.pixels.isEmpty()) {
        EXPECT_TRUE(images.empty());
        return;
    }
    ASSERT_EQ(images.size(), 1u);
    const QImage& img = images[0].image;
    EXPECT_EQ(img.size(), c.pixels);
    EXPECT_DOUBLE_EQ(images[0].width, c.shown.width());
    EXPECT_DOUBLE_EQ(images[0].height, c.shown.height());
    if (c.pixels == QSize(1, 1)) {
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // drawn empty
        return;
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const QRgb want = c.pattern ? Pattern(x, y) : (x == 0 ? 0x000000 : 0xFFFFFF);
            EXPECT_EQ(img.pixel(x, y), 0xFF000000 | want) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Table, RtfBitmaps, ::testing::ValuesIn(BitmapCases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A metafile's room is kept in the layout, though nothing is drawn in it.
TEST_F(RtfLayout, MetafileKeepsItsRoomDrawnEmpty) {
    const QImage with = Render(R"(\fs28 ab{\pict\wmetafile8\picwgoal1500\pichgoal300 0100090000}cd)");
    const QImage without = Render(R"(\fs28 abcd)");
    EXPECT_NEAR(InkBox(with).width() - InkBox(without).width(), 100, 2);
    EXPECT_EQ(InkBox(with).height(), InkBox(without).height());
}

}  // namespace
}  // namespace halvio
