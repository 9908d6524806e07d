/*
 * Checks the display model's calculations with no view attached: zoom and scroll size, which rows
 * are drawn or clickable at a play time, link and scroll targets, and the rectangle a row paints.
 * A test adds objects to PageFileWriter pages and passes them to Open, which writes page files,
 * lets the document read them back and gives the document and the view state to the model. Later
 * changes to state_ reach the model only through SetState. Row numbers in the expectations are the
 * order of the Add calls, with the page object as row 0.
 */
#include "player/display/display_model.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "player/document/back_image_object.h"
#include "player/document/flash_object.h"
#include "player/document/gif_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/polyline_object.h"
#include "player/document/rect_object.h"
#include "player/document/video_object.h"
#include "test_support.h"

namespace halvio {
namespace {

using Filter = CDisplayModel::RowFilter;

// Adds an object that is due from the start unless a time is given. The returned reference is to
// the writer's object, so further record fields have to be set before Open writes the page; later
// changes would not reach the document.
template <typename T>
T& AddObject(PageFileWriter& page, PageRect rect, std::string time = "00:00:00.0", bool enabled = true) {
    T& o = page.Add<T>(std::move(time), enabled);
    o.record().rect = rect;
    return o;
}

// Members are destroyed from the bottom up, so the model goes before the document whose address it
// was given, and the folder goes last.
class DisplayModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // The row walk test has already cleared the pages when this runs, so clearing twice has to do
    // no harm.
    void TearDown() override { doc_.ClearPages(); }

    // Reads the pages as the open sequence does, without a view (no child windows).
    void Open(std::vector<PageFileWriter*> pages, int width = 800, int height = 600) {
        // Page file names count from 1, the vector from 0. The files must all be written before
        // OpenPages reads the folder.
        for (size_t i = 0; i < pages.size(); ++i)
            ASSERT_TRUE(pages[i]->WriteTo(dir_.filePath(CHalvioPlayerDoc::PageFileName(int(i) + 1))));
        // Version 1.15 lies above 1.10, so both file links and page links work unless a test
        // lowers state_.lectureVersion. The lecture and state_ get the same page size here; tests
        // that change only state_ afterwards make the two differ on purpose.
        LectureState lecture;
        lecture.version = 1.15;
        lecture.pageWidth = width;
        lecture.pageHeight = height;
        doc_.OpenPages(dir_.path(), int(pages.size()), lecture);
        state_.lectureOpen = true;
        state_.lectureVersion = 1.15;
        state_.lectureFolder = dir_.path();
        state_.pageWidth = width;
        state_.pageHeight = height;
        model_.SetDocument(&doc_);
        model_.SetState(state_);
    }

    // Changes only the clock fields, so the page, size and version set earlier in a test stay in
    // force.
    void Set(bool playing, bool paused, int ms) {
        state_.playing = playing;
        state_.paused = paused;
        state_.positionMs = ms;
        model_.SetState(state_);
    }

    // Keeps the order in which the iterator yields the rows, so comparing the result checks the
    // walking direction as well as the choice of rows.
    std::vector<int> Rows(Filter filter) const {
        std::vector<int> rows;
        for (const CDisplayModel::RowIterator::Row row : model_.Rows(filter)) rows.push_back(row.index);
        return rows;
    }

    // Finds the row by address among the objects the document read. The writer's own objects are
    // different ones and would give -1, as do a null object and a missing list.
    int RowOf(const CDrawObject* object) const {
        const CEventList* list = model_.CurrentList();
        for (int i = 0; list && i < list->rowCount(); ++i)
            if (list->object(i) == object) return i;
        return -1;
    }

    QTemporaryDir dir_;
    CHalvioPlayerDoc doc_;
    ViewState state_;
    CDisplayModel model_;
};

TEST_F(DisplayModelTest, ZoomFitsThePageWidthOrStaysAtOneHundredPercent) {
    PageFileWriter page;
    page.Add<CPageObject>();
    Open({&page});
    EXPECT_EQ(model_.zoomMode(), 0);
    EXPECT_EQ(model_.ZoomText(), "확대/축소 100%");

    struct Case {
        int mode;
        int pageWidth;
        int client;
        float factor;
        const char* text;
        QSize scroll;
    };
    // The factor comes from the page width in the state, the scroll size from the 800 x 600 page
    // itself. For 1000 / 810 = 1.2346 the products are 987.65 and 740.7, and the expected 987 and
    // 740 show that fractions are dropped.
    const Case cases[] = {
        {1, 800, 400, 0.5f, "확대/축소 50%", {400, 300}},
        {0, 800, 400, 1.0f, "확대/축소 100%", {800, 600}},
        // The page's size record keeps the width the page was read with.
        {1, 810, 1000, float(1000.0 / 810.0), "확대/축소 123%", {987, 740}},
        {1, 0, 400, 1.0f, "확대/축소 100%", {800, 600}},  // a page without width is not fitted
    };
    // The cases share one model, so each sets the width, the mode and then the client size.
    // RecalcZoom comes last because it works from the other two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        state_.pageWidth = c.pageWidth;
        model_.SetState(state_);
        model_.SetZoomMode(c.mode);
        model_.RecalcZoom(c.client);
        EXPECT_FLOAT_EQ(model_.zoomX(), c.factor);
        EXPECT_EQ(model_.zoomY(), model_.zoomX());
        EXPECT_EQ(model_.ZoomText(), c.text);
        EXPECT_EQ(model_.scrollSize(), c.scroll);
    }
    model_.ResetZoom();
    EXPECT_EQ(model_.zoomX(), 1.0f);
    EXPECT_EQ(model_.ZoomText(), "확대/축소 100%");
}

// The whole-page fit takes the smaller of the two fits, so that the page never needs scrolling; a
// fixed percentage is its own factor; the steps go up and down from whatever zoom is shown.
TEST_F(DisplayModelTest, WholePageFitAndZoomSteps) {
    PageFileWriter page;
    page.Add<CPageObject>();
    Open({&page});  // 800 x 600
    // Mode 2 with a 1300 x 600 client compares 1300 / 800 = 1.625 with 600 / 600 = 1 and takes 1;
    // with 400 x 900 it takes 0.5 over 1.5. Mode 1 looks at the width alone, and its 1.625 is
    // shown as 162%, not 163%.
    const struct {
        int mode;
        QSize client;
        const char* text;
        QSize scroll;
    } cases[] = {
        {2, {1300, 600}, "확대/축소 100%", {800, 600}},   // the height decides
        {2, {400, 900}, "확대/축소 50%", {400, 300}},     // the width decides
        {1, {1300, 600}, "확대/축소 162%", {1300, 975}},  // fit to width scrolls down
        {75, {400, 300}, "확대/축소 75%", {600, 450}},   {200, {400, 300}, "확대/축소 200%", {1600, 1200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        model_.SetZoomMode(c.mode);
        model_.RecalcZoom(c.client.width(), c.client.height());
        EXPECT_EQ(model_.ZoomText(), c.text);
        EXPECT_EQ(model_.scrollSize(), c.scroll);
    }
    // The result is a zoom mode, not a percentage, so stepping down from 125 gives 0, the mode for
    // 100%. A value between two steps goes to the nearest one in the given direction: 163 goes up
    // to 200 or down to 150. At 50 and 200 a step outwards changes nothing.
    const struct {
        int percent, direction, mode;
    } steps[] = {{100, 1, 125}, {100, -1, 75}, {163, 1, 200}, {163, -1, 150}, {77, -1, 75},
                 {75, -1, 50},  {50, -1, 50},  {200, 1, 200}, {125, -1, 0},   {30, 1, 50}};
    for (const auto& s : steps) {
        // The sign carries the direction, so a failing step down from 163 is reported as -163.
        SCOPED_TRACE(s.percent * s.direction);
        EXPECT_EQ(CDisplayModel::SteppedZoomMode(s.percent, s.direction), s.mode);
    }
}

// The first page has a 1000 x 700 background, which replaces the lecture's 800 x 600 as that
// page's size. The factor still comes from the lecture width, 400 / 800 = 0.5, so the scroll size
// is 500 x 350.
TEST_F(DisplayModelTest, ScrollSizeComesFromTheCurrentPagesSizeRecord) {
    QImage back(1000, 700, QImage::Format_RGB32);
    back.fill(Qt::gray);
    ASSERT_TRUE(back.save(dir_.filePath("back.png")));
    PageFileWriter first, second;
    first.Add<CPageObject>();
    AddObject<CBackImageObject>(first, {0, 0, 1000, 700}).record().fileName = "BACK.PNG";
    second.Add<CPageObject>();
    Open({&first, &second});
    model_.SetZoomMode(1);
    model_.RecalcZoom(400);  // 0.5 of the lecture's 800
    EXPECT_EQ(model_.scrollSize(), QSize(500, 350));
    // Changing the page keeps the factor of 0.5. UpdateScrollSize then applies it to the second
    // page, 800 x 600, with no new RecalcZoom; SetState has to come first so that the model knows
    // which page is current.
    state_.currentPage = 1;
    model_.SetState(state_);
    model_.UpdateScrollSize();
    EXPECT_EQ(model_.scrollSize(), QSize(400, 300));
}

// Which rows are drawn, which have their child windows put away, and which a click may act on.
TEST_F(DisplayModelTest, RowWalksFollowThePlayClockWhilePlayingUnpaused) {
    PageFileWriter page;
    page.Add<CPageObject>("00:00:00.0");
    page.Add<CRectObject>("00:00:01.0");         // 1
    page.Add<CRectObject>("00:00:10.0");         // 2
    page.Add<CRectObject>("00:00:02.0", false);  // 3: disabled
    page.Add<CRectObject>("00:00:10.0");         // 4: same time as 2
    page.Add<CRectObject>("00:59:00.0");         // 5
    Open({&page});

    struct Case {
        const char* name;
        bool playing, paused;
        int ms;
        std::vector<int> due, notDue, clickable;
    };
    // The page object, row 0, is due in every case but never clickable, and the disabled row 3 is
    // neither. Due and NotDue run upwards and together hold each row once. Clickable runs
    // downwards, so the object painted last is tried first. Row 5, at 59 minutes, shows that the
    // clock is ignored when stopped or paused.
    const Case cases[] = {
        {"playing before 10 s", true, false, 9900, {0, 1}, {2, 3, 4, 5}, {1}},
        // Due at 10.0 s, clickable only from the next tenth.
        {"playing at 10 s", true, false, 10000, {0, 1, 2, 4}, {3, 5}, {1}},
        {"playing at 10.1 s", true, false, 10100, {0, 1, 2, 4}, {3, 5}, {4, 2, 1}},
        {"stopped", false, false, 0, {0, 1, 2, 4, 5}, {3}, {5, 4, 2, 1}},
        {"paused", true, true, 0, {0, 1, 2, 4, 5}, {3}, {5, 4, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.playing, c.paused, c.ms);
        EXPECT_EQ(Rows(Filter::Due), c.due);
        EXPECT_EQ(Rows(Filter::NotDue), c.notDue);
        EXPECT_EQ(Rows(Filter::Clickable), c.clickable);
    }

    // Without pages there is nothing to walk.
    doc_.ClearPages();
    // The model still points at the document, which now has no list for the current page, so the
    // walks must end at once.
    EXPECT_TRUE(Rows(Filter::Due).empty());
    EXPECT_TRUE(Rows(Filter::Clickable).empty());
}

TEST_F(DisplayModelTest, LinkTargetIsTheLaterRowUnderThePointAndStopsAtTheFirstHit) {
    PageFileWriter page;
    page.Add<CPageObject>();
    // Link text is stored in the record as CP949 bytes, so the UTF-8 literal is converted first.
    auto link = [](CDrawObject& o, const char* to) { o.record().link = Utf8ToCp949(to); };
    CGifObject& first = AddObject<CGifObject>(page, {10, 10, 110, 110});
    link(first, "first.pdf");
    link(AddObject<CGifObject>(page, {60, 60, 160, 160}), "second.pdf");
    AddObject<CGifObject>(page, {250, 10, 350, 110}).record().pageLink = 2;
    AddObject<CGifObject>(page, {250, 10, 290, 50});  // over the page link, with nothing to open
    AddObject<CGifObject>(page, {400, 10, 500, 110}, "00:00:10.0").record().pageLink = 1;
    Open({&page});
    // Rows 1 and 2 overlap between 60 and 110, so (80, 80) belongs to the later row 2 and (20, 20)
    // to row 1 alone. Nothing is playing yet, so the clock hides no row.
    auto target = [&](QPoint at) { return RowOf(model_.LinkTarget(at)); };

    EXPECT_EQ(target({80, 80}), 2);
    EXPECT_EQ(target({20, 20}), 1);
    EXPECT_EQ(target({260, 20}), 4);  // the topmost object, though it opens nothing
    EXPECT_FALSE(model_.HasLink(*model_.CurrentList()->object(4)));
    EXPECT_EQ(target({320, 80}), 3);
    EXPECT_TRUE(model_.HasLink(*model_.CurrentList()->object(3)));
    EXPECT_EQ(target({600, 80}), -1);

    Set(true, false, 10000);
    EXPECT_EQ(target({450, 50}), -1);  // due this tenth: not yet clickable
    Set(true, false, 10100);
    EXPECT_EQ(target({450, 50}), 5);

    struct Guard {
        const char* name;
        bool flash, video;
        double version;
        int row;
    };
    // Each guard sets all three fields, so nothing carries over from the one before. The last
    // leaves flash and video off, which the page link check below relies on.
    const Guard guards[] = {{"flash showing", true, false, 1.15, -1},
                            {"video playing", false, true, 1.15, -1},
                            {"version 0.7", false, false, 0.7, -1},
                            {"version 0.71", false, false, 0.71, 1}};
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        state_.flashShowing = g.flash;
        state_.videoObjectPlaying = g.video;
        state_.lectureVersion = g.version;
        model_.SetState(state_);
        EXPECT_EQ(target({20, 20}), g.row);
    }
    // Page links came with version 1.10.
    state_.lectureVersion = 1.09;
    model_.SetState(state_);
    EXPECT_FALSE(model_.HasLink(*model_.CurrentList()->object(3)));
    // A file link needs no version 1.10. The object asked about is the writer's, not a row of the
    // list, so the answer comes from the record alone.
    EXPECT_TRUE(model_.HasLink(first));
}

TEST_F(DisplayModelTest, ScrollTargetScrollsOnlyWhatIsNotInView) {
    PageFileWriter page;
    page.Add<CPageObject>();
    AddObject<CRectObject>(page, {600, 500, 700, 600});    // 1: inside the window
    AddObject<CRectObject>(page, {100, 500, 200, 600});    // 2: left of it
    AddObject<CRectObject>(page, {600, 1000, 700, 1100});  // 3: below it
    AddObject<CRectObject>(page, {850, 500, 950, 600});    // 4: reaches out on the right
    AddObject<CVideoObject>(page, {0, 0, 10, 10});         // 5
    AddObject<CFlashObject>(page, {0, 0, 10, 10});         // 6
    AddObject<CBackImageObject>(page, {0, 0, 10, 10});     // 7
    Open({&page}, 2000, 1500);
    struct Case {
        int row;
        int zoomMode;
        std::optional<QPoint> expected;
    };
    // The window shows x from 500 to 900 and y from 400 to 750. Only the axis that is out of view
    // moves, to the object's left or top edge: row 4 ends at 950, past 900, so x becomes 850 and y
    // stays 400. Video, flash and page objects are never scrolled to. In fit-to-width mode even
    // row 1, which is in view, gives the page start.
    const Case cases[] = {
        {1, 0, std::nullopt}, {2, 0, QPoint(100, 400)}, {3, 0, QPoint(500, 1000)}, {4, 0, QPoint(850, 400)},
        {5, 0, std::nullopt}, {6, 0, std::nullopt},     {0, 0, std::nullopt},      {7, 0, QPoint(0, 0)},
        {1, 1, QPoint(0, 0)}, {9, 0, std::nullopt},  // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        model_.SetZoomMode(c.zoomMode);
        EXPECT_EQ(model_.ScrollTarget(0, c.row, {500, 400}, {400, 350}), c.expected);
    }
}

TEST_F(DisplayModelTest, RowRectCoversWhatTheRowPaintsInWindowCoordinates) {
    PageFileWriter page;
    page.Add<CPageObject>();
    AddObject<CRectObject>(page, {100, 80, 300, 240}).record().lineWidth = 3;
    AddObject<CRectObject>(page, {300, 240, 100, 80});  // corners the other way round
    auto& line = AddObject<CPolylineObject>(page, {0, 0, 100, 100});
    line.SetScales(10, 10);
    line.SetPoints({{0, 0}, {200, 50}});  // reaches out to twice the rectangle's width
    AddObject<CGifObject>(page, {100, 80, 300, 240});
    Open({&page});
    model_.SetZoomMode(1);
    model_.RecalcZoom(400);  // 0.5

    // The corners are halved to (50, 40) and (150, 120), then widened by 5 on each side for the
    // line width of 3.
    EXPECT_EQ(model_.RowRect(1, {0, 0}), QRect(QPoint(50 - 5, 40 - 5), QPoint(150 + 5, 120 + 5)));
    // The scroll position is subtracted after zooming: 50 - 20 - 5 = 25 on the left, 120 - 10 + 5
    // = 115 at the bottom.
    EXPECT_EQ(model_.RowRect(1, {20, 10}), QRect(QPoint(25, 25), QPoint(135, 115)));
    // Swapped corners are put in order first. With the line width left at its default the margin
    // is 2.
    EXPECT_EQ(model_.RowRect(2, {0, 0}), QRect(QPoint(48, 38), QPoint(152, 122)));
    // The points decide, not the object's rectangle: the far point (200, 50) becomes (100, 25) at
    // 0.5, plus the margin of 2.
    EXPECT_EQ(model_.RowRect(3, {0, 0}), QRect(QPoint(-2, -2), QPoint(102, 27)));
    // A GIF host keeps its unzoomed place.
    EXPECT_EQ(model_.RowRect(4, {0, 0}), QRect(QPoint(100, 80), QPoint(300, 240)));
    EXPECT_TRUE(model_.RowRect(9, {0, 0}).isNull());
}

}  // namespace
}  // namespace halvio
