// Text boxes within the picture budget: a page that does not fit keeps its largest pictures at a
// lower resolution, other pages give theirs back, and what fits is drawn as it always was. Text
// boxes also keep their layout time bounded whatever their text.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

#include "player/document/event_list.h"
#include "player/document/text_object.h"
#include "player/document/text_picture_budget.h"
#include "player/document/view_transform.h"
#include "player/richtext/korean_fonts.h"

namespace halvio {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr qint64 kMiB = qint64(1) << 20;

std::string Rtf(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
           "\\pard\\f0\\fs20 " +
           body + "\\par}";
}

std::string Repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Words filling a box of 600 x 600 and more.
const std::string kFullText = Rtf(Repeated("\\'c7\\'d1\\'b1\\'db text ", 500));
const std::string kShortText = Rtf("\\'c7\\'d1\\'b1\\'db short");

class TextBudgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallKoreanFontSubstitutions(); }
    void SetUp() override { saved_ = Budget().budget(); }
    void TearDown() override { Budget().SetBudget(saved_); }

    static CTextPictureBudget& Budget() { return CTextPictureBudget::Instance(); }

    static CTextObject& Add(CEventList& page, PageRect rect, const std::string& rtf) {
        auto text = std::make_unique<CTextObject>();
        text->record().rect = rect;
        text->SetRtf(rtf);
        CTextObject& added = *text;
        page.AddRow(std::move(text), "00:00:00.0");
        return added;
    }

    // The box drawn alone on a white page of its size (its rectangle at the origin).
    static QImage Drawn(CTextObject& text, float zoom = 1.0f) {
        const PageRect& r = text.record().rect;
        QImage page(int((r.right - r.left) * zoom), int((r.bottom - r.top) * zoom), QImage::Format_RGB32);
        page.fill(kWhite);
        QPainter painter(&page);
        painter.translate(-int(r.left * zoom), -int(r.top * zoom));
        DrawContext dc{&painter, 1, zoom, zoom, std::nullopt};
        text.Draw(dc, 1);
        return page;
    }

    // The same box drawn with the budget of today's default and nothing else held.
    static QImage DrawnAlone(PageRect rect, const std::string& rtf, float zoom = 1.0f) {
        const qint64 budget = Budget().budget();
        Budget().SetBudget(CTextPictureBudget::kDefaultBytes);
        CTextObject text;
        text.record().rect = rect;
        text.SetRtf(rtf);
        const QImage out = Drawn(text, zoom);
        Budget().SetBudget(budget);
        return out;
    }

    static QRect Ink(const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kWhite) box |= QRect(x, y, 1, 1);
        return box;
    }

    static int Dark(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
        return n;
    }

    qint64 saved_ = 0;
};

TEST_F(TextBudgetTest, APageOfLargeBoxesStaysWithinTheBudgetAndShowsEveryBox) {
    Budget().SetBudget(4 * kMiB);
    CEventList page;
    std::vector<CTextObject*> large;
    for (int i = 0; i < 10; ++i) large.push_back(&Add(page, {i * 10, 0, i * 10 + 600, 600}, kFullText));
    CTextObject& small = Add(page, {0, 700, 120, 750}, kShortText);
    const QImage full = DrawnAlone({0, 0, 600, 600}, kFullText);
    const QImage fullHalf = DrawnAlone({0, 0, 600, 600}, kFullText, 0.5f);
    ASSERT_GT(Dark(full), 10000);

    for (const float zoom : {1.0f, 0.5f}) {
        SCOPED_TRACE(zoom);
        std::vector<QImage> drawn;
        for (CTextObject* text : large) {
            drawn.push_back(Drawn(*text, zoom));
            EXPECT_LE(Budget().heldBytes(), 4 * kMiB);
        }
        const QImage smallDrawn = Drawn(small, zoom);
        EXPECT_LE(Budget().heldBytes(), 4 * kMiB);
        // Every box shows its text where it always did, at a lower resolution.
        const QImage& want = zoom == 1.0f ? full : fullHalf;
        for (const QImage& image : drawn) {
            const QRect got = Ink(image), expected = Ink(want);
            EXPECT_LE(std::abs(got.left() - expected.left()), 3);
            EXPECT_LE(std::abs(got.top() - expected.top()), 3);
            EXPECT_LE(std::abs(got.right() - expected.right()), 3);
            EXPECT_LE(std::abs(got.bottom() - expected.bottom()), 3);
            EXPECT_GT(Dark(image), Dark(want) / 3);
        }
        for (CTextObject* text : large) {
            EXPECT_TRUE(text->rendered());
            EXPECT_LT(text->pictureSize().width(), 600);
        }
        // The small box fits: it is drawn as before.
        EXPECT_EQ(small.pictureSize(), QSize(120, 50));
        EXPECT_EQ(smallDrawn, DrawnAlone({0, 700, 120, 750}, kShortText, zoom));
    }
    page.Clear();
    EXPECT_EQ(Budget().heldBytes(), 0);
}

TEST_F(TextBudgetTest, OtherPagesGiveTheirPicturesBackAndRenderThemAgain) {
    Budget().SetBudget(4 * kMiB);
    CEventList first, second;
    CTextObject& a = Add(first, {0, 0, 600, 600}, kFullText);
    CTextObject& b = Add(first, {0, 0, 600, 600}, kShortText);
    CTextObject& c = Add(second, {0, 0, 600, 600}, kFullText);
    CTextObject& d = Add(second, {0, 0, 600, 600}, kFullText);
    const QImage before = Drawn(a);
    Drawn(b);
    // The second page does not fit beside the first, but alone: the first gives way, the least
    // recently drawn box first, and the second keeps its pictures whole.
    Drawn(c);
    Drawn(d);
    EXPECT_LE(Budget().heldBytes(), 4 * kMiB);
    EXPECT_FALSE(a.rendered());
    EXPECT_EQ(c.pictureSize(), QSize(600, 600));
    EXPECT_EQ(d.pictureSize(), QSize(600, 600));
    EXPECT_EQ(Drawn(a), before);
    EXPECT_LE(Budget().heldBytes(), 4 * kMiB);
}

TEST_F(TextBudgetTest, BoxesLargerThanTheBudgetOrTheRendererAreDrawnAtALowerResolution) {
    Budget().SetBudget(4 * kMiB);
    // 3000 x 3000 takes 36 MB at its own resolution; 20000 x 20000, more than the 64 M pixels the
    // renderer makes at most.
    for (const int side : {3000, 20000}) {
        SCOPED_TRACE(side);
        CTextObject text;
        text.record().rect = {0, 0, side, side};
        text.SetRtf(Rtf("\\fs600 " + Repeated("\\'c7\\'d1\\'b1\\'db ", 2000)));
        const float zoom = 400.0f / float(side);
        QImage page(400, 400, QImage::Format_RGB32);
        page.fill(kWhite);
        {
            QPainter painter(&page);
            DrawContext dc{&painter, 1, zoom, zoom, std::nullopt};
            text.Draw(dc, 1);
        }
        EXPECT_LE(Budget().heldBytes(), 4 * kMiB);
        EXPECT_LT(text.pictureSize().width(), side);
        // Lines of 300-point characters fill the box.
        EXPECT_GT(Dark(page), 400 * 400 / 20);
        const QRect ink = Ink(page);
        EXPECT_LT(ink.top(), 40);
        EXPECT_GT(ink.bottom(), 360);
    }
}

TEST_F(TextBudgetTest, AMillionCharacterWordIsLaidOutQuicklyOnScreenAndOnPaper) {
    const std::string word = Rtf(std::string(1'000'000, 'a'));
    CTextObject text;
    text.record().rect = {0, 0, 400, 300};
    text.SetRtf(word);
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds run this several times slower; the faults cost ten times the bounds.
    const int slow = 4;
#else
    const int slow = 1;
#endif
    QElapsedTimer timer;
    timer.start();
    const QImage screen = Drawn(text);
    // Laid out whole, the word takes over a minute.
    EXPECT_LT(timer.elapsed(), 2000 * slow);
    // The box is full of the word's first lines, as with any word long enough to fill it.
    EXPECT_EQ(screen, DrawnAlone({0, 0, 400, 300}, Rtf(std::string(10'000, 'a'))));

    // Printed, the text is laid out anew: a narrow box that can show as much of the word as any
    // box (at the smallest plausible size) gets its lines broken up front as on the screen, else
    // it takes over ten seconds.
    CTextObject large;
    large.record().rect = {0, 0, 100, 24000};
    large.SetRtf(word);
    QImage paper(600, 600, QImage::Format_RGB32);
    paper.fill(kWhite);
    paper.setDotsPerMeterX(qRound(300 / 0.0254));
    paper.setDotsPerMeterY(qRound(300 / 0.0254));
    timer.restart();
    {
        QPainter painter(&paper);
        DrawContext dc{&painter, 0, 1.0f, 1.0f, PrinterMetricsOf(paper)};
        large.Draw(dc, 0);
    }
    EXPECT_LT(timer.elapsed(), 4000 * slow);
    EXPECT_GT(Dark(paper), 1000);
}

// A page of 64 large boxes full of text: each paint renders boxes while its time lasts and leaves
// the rest to the next, which the drawer is told about; the pictures stay within the budget, and
// after some paints every box shows.
TEST_F(TextBudgetTest, APaintRendersBoxesWithinItsTimeAndLeavesTheRestForLater) {
    Budget().SetBudget(4 * kMiB);
    CEventList page;
    std::vector<CTextObject*> boxes;
    const std::string text = Rtf("\\fs8 " + Repeated("\\'c7\\'d1\\'b1\\'db word ", 1000));
    for (int i = 0; i < 64; ++i) boxes.push_back(&Add(page, {0, 0, 800, 800}, text));
#if defined(__SANITIZE_ADDRESS__)
    const int slow = 4;
#else
    const int slow = 1;
#endif
    QImage target(400, 400, QImage::Format_RGB32);
    int paints = 0;
    qint64 longest = 0;
    QElapsedTimer clock;
    bool deferred = true;
    while (deferred && paints < 200) {
        ++paints;
        target.fill(kWhite);
        QPainter painter(&target);
        DrawContext dc{&painter, 1, 0.5f, 0.5f, std::nullopt};
        clock.start();
        {
            const CTextPictureBudget::Pass pass(Budget(), 50);
            for (CTextObject* box : boxes) box->Draw(dc, 1);
            deferred = pass.deferred();
        }
        longest = std::max(longest, clock.elapsed());
        EXPECT_LE(Budget().heldBytes(), 4 * kMiB);
    }
    EXPECT_FALSE(deferred);
    EXPECT_GT(paints, 1);
    // The pass's time and the one box it began last.
    EXPECT_LT(longest, (50 + 1000) * slow);
    for (CTextObject* box : boxes) EXPECT_TRUE(box->rendered());
    EXPECT_GT(Dark(target), 400 * 400 / 50);
    // Outside a pass every box renders at once, as tools and printing need.
    CTextObject alone;
    alone.record().rect = {0, 0, 200, 100};
    alone.SetRtf(kShortText);
    EXPECT_GT(Dark(Drawn(alone)), 10);
    page.Clear();
}

}  // namespace
}  // namespace halvio
