#include "player/display/qv_display_form_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/shell.h"
#include "platform/ui/ui.h"
#include "player/display/gif_host.h"
#include "player/display/lecture_scheme.h"
#include "player/display/link_dlg.h"
#include "player/display/web_browser2.h"
#include "player/display/web_profiles.h"
#include "player/document/back_image_object.h"
#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/ellipse_object.h"
#include "player/document/flash_object.h"
#include "player/document/gif_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/text_picture_budget.h"
#include "player/document/video_object.h"
#include "player/document/web_object.h"
#include "player/engine/document_pages.h"
#include "player/engine/playback_engine.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// The frame and the engine as the view sees them: plain state, and a record of what it asked.
struct FakeFrame : IViewState, IViewActions {
    ViewState state;
    QStringList zoomTexts;
    std::vector<int> selectedPages;
    int suspends = 0;
    int resumes = 0;

    ViewState CurrentViewState() const override { return state; }
    void ShowZoom(const QString& text) override { zoomTexts << text; }
    // Besides counting, the fake sets the flag in the state that the view reads back, so a link
    // that holds the lecture is visible to the view's next query as it would be with a real frame.
    void SuspendForLink() override {
        ++suspends;
        state.linkSuspended = true;
    }
    void ResumeAfterLink() override {
        ++resumes;
        state.linkSuspended = false;
    }
    // The page changes before the call returns. Printing depends on this: the view selects a page
    // and then draws it, and the drawing takes the page from the same state.
    void SelectPage(int index) override {
        selectedPages.push_back(index);
        state.currentPage = index;
    }
};

// A page object that fills its zoomed rectangle with one colour, is hit inside that rectangle,
// and remembers every drawing: which rows the view drew, and how.
class ProbeObject : public CDrawObject {
public:
    struct DrawCall {
        int onScreen;
        bool printer;
        int dpiX;
    };
    ProbeObject(PageRect rect, QColor color) : CDrawObject(ObjectKind::Rect), color_(color) {
        record().rect = rect;
    }
    // The call is recorded before the painter is looked at, so a drawing without a painter still
    // counts. A resolution of 0 in the record means that no printer was given.
    void Draw(DrawContext& dc, int onScreen) override {
        draws.push_back({onScreen, dc.printer.has_value(), dc.printer ? dc.printer->dpiX : 0});
        if (dc.painter) dc.painter->fillRect(Zoomed(dc), color_);
    }
    int HitTest(const DrawContext& dc, int x, int y) const override {
        return Zoomed(dc).contains(x, y) ? 1 : 0;
    }
    // Each edge is scaled and truncated by itself and the size is their difference, so objects
    // that share an edge still touch after zooming. Left 15 and right 45 at zoom 0.5 give 7 and
    // 22, a width of 15. The right and bottom edges are exclusive: 10 to 110 at full size covers
    // pixels 10 to 109, for painting and for hit testing alike.
    QRect Zoomed(const DrawContext& dc) const {
        const PageRect& r = record().rect;
        const int x1 = int(float(r.left) * dc.zoomX), y1 = int(float(r.top) * dc.zoomY);
        return QRect(x1, y1, int(float(r.right) * dc.zoomX) - x1, int(float(r.bottom) * dc.zoomY) - y1);
    }
    std::vector<DrawCall> draws;

private:
    QColor color_;
};

// The defaults matter to the expected numbers: 800 units across a 400 pixel window make a fit zoom
// of 0.5, and version 1.15 is new enough for both links and page links. Tests of older lectures
// lower the version in the frame's state instead.
LectureState Lecture(double version = 1.15, int width = 800, int height = 600) {
    LectureState lecture;
    lecture.version = version;
    lecture.pageWidth = width;
    lecture.pageHeight = height;
    return lecture;
}

// Pages, objects and links as an authoring tool writes them.
template <typename T>
T& AddObject(PageFileWriter& page, PageRect rect, std::string time = "00:00:00.0", bool enabled = true) {
    T& o = page.Add<T>(std::move(time), enabled);
    o.record().rect = rect;
    return o;
}

// The record keeps the link as code page 949 bytes, so the text is converted here. A width and
// height of 0 leave the link without a window of its own, and it goes to the shell; given sizes
// open the link dialog.
void SetLink(CDrawObject& o, const char* link, int width = 0, int height = 0) {
    o.record().link = Utf8ToCp949(link);
    o.record().linkWidth = width;
    o.record().linkHeight = height;
}

// sendEvent delivers the event before it returns, so a test can check the effect on the next line.
// A move carries no button, which keeps it a plain hover and not a drag.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

struct PaintCounter : QObject {
    int count = 0;
    std::vector<QRegion> regions;  // what each paint event covered
    // Returning false passes the event on, so the view still paints while being counted. The
    // filter has to sit on the viewport, because a scroll area paints its contents there and not
    // on the outer widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

// The playback engine's other parts, as far as a walk over one page needs them.
struct QuietTrack : ISpeechTrack {
    void QVASetRate(int) override {}
    bool QVAPlayInit() override { return true; }
    void QVAOpen(const QString&) override {}
    void QVAPlayFrom(unsigned) override {}
    void QVAPause() override {}
    void QVAClose() override {}
    void QVASetFile(const QString&) override {}
    // Longer than any position the repaint test reports (at most 2000), so the walk never comes
    // near the end of the sound.
    int QVAGetLength(const QString&) override { return 60000; }
};
struct NoPanel : IPanelVideo {
    void SetVideoNotify(unsigned, int, bool) override {}
    void OpenVideo(const QString&) override {}
    void PauseVideo() override {}
    void ResumeVideo() override {}
    void SeekVideo(double) override {}
    int GetVideoPositionMs() override { return 0; }
    int GetVideoDurationMs() override { return 0; }
    void CloseVideo() override {}
    bool IsVideoShown() const override { return false; }
    QSize GetVideoSize() const override { return {}; }
    QString CurrentVideoFile() const override { return {}; }
    void SetVideoPosition(double) override {}
};
struct NoContents : ILecturePanel {
    void ShowLectureInfo(const LectureState&) override {}
    void ResetLectureInfo() override {}
    void SetContents(const std::vector<ContentsEntry>&) override {}
    void SetPanelImage(const QString&) override {}
    void SelectContentsEntry(int) override {}
    void ShowPanelBar() override {}
};
struct FirstPage : IPageBar, IPositionBar {
    void SetPageCount(int) override {}
    void ShowPage(int) override {}
    void HidePages() override {}
    int SliderPosition() const override { return 0; }
    void SetPosition(int) override {}
    void SetLength(int) override {}
};
// The view as the application adapts it for the engine.
struct EngineView : IDisplayView {
    CQVDisplayFormView* view;
    explicit EngineView(CQVDisplayFormView* v) : view(v) {}
    void RepaintNow() override { view->RepaintNow(); }
    void Invalidate() override { view->Invalidate(); }
    void InvalidateRows(int page, const std::vector<int>& rows) override { view->InvalidateRows(page, rows); }
    void UpdateScrollSizes() override { view->UpdateScrollSizes(); }
    void RecalcZoom() override { view->RecalcZoom(); }
    void SetZoomMode(int mode) override { view->SetZoomMode(mode); }
    int ZoomMode() const override { return view->ZoomMode(); }
    int ZoomPercent() const override { return view->ZoomPercent(); }
    void ResetZoom() override { view->ResetZoom(); }
    void ScrollToObject(int page, int row) override { view->ScrollToObject(page, row); }
    void StopPageMedia(int page) override { view->StopPageMedia(page); }
    void Print() override { view->Print(); }
    void PrintPreview() override { view->PrintPreview(); }
};

class DisplayViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        view_ = std::make_unique<CQVDisplayFormView>();
        // The placement timer fires when the test says so, however slow the machine is.
        view_->SetPlacementTimerStart([this](int delayMs) { placementDelays_.push_back(delayMs); });
        // The factory must be in place before any page is opened, since GIF objects ask for their
        // host windows while they are being loaded.
        doc_.SetChildWindowFactory(view_.get());
        view_->SetDocument(&doc_);
        view_->SetViewState(&frame_);
        view_->SetViewActions(&frame_);
        view_->viewport()->installEventFilter(&paints_);
        view_->resize(400, 350);
        view_->show();
        // Repaints reach the window only once it is exposed.
        ASSERT_TRUE(
            WaitUntil([&] { return view_->windowHandle() && view_->windowHandle()->isExposed(); }, 5s));
        // Links that leave the program end up here as URLs, so the link tests can count them and
        // compare them in order.
        SetShellOpenHook([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
    }

    void TearDown() override {
        SetShellOpenHook(nullptr);
        // The order matters: page objects hold child windows that live in the view's viewport, so
        // they are released while the view still exists. The document then drops its pointer to
        // the view before the view goes, and the last call carries out deletions that were only
        // queued, so none are left for the next test.
        doc_.ClearPages();
        doc_.SetChildWindowFactory(nullptr);
        view_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Writes the pages into the lecture folder and reads them back as the open sequence does
    // (GIF hosts are made now, with the view present).
    void Open(std::vector<PageFileWriter*> pages, LectureState lecture = Lecture()) {
        // Page files are numbered from 1, so pages[0] becomes page 1. A second Open in the same
        // test writes over the earlier files of the same number.
        for (size_t i = 0; i < pages.size(); ++i)
            ASSERT_TRUE(pages[i]->WriteTo(dir_.filePath(CHalvioPlayerDoc::PageFileName(int(i) + 1))));
        doc_.OpenPages(dir_.path(), int(pages.size()), lecture);
        // The view takes the page size, version and folder from the frame's state, so these are
        // filled in before RecalcZoom uses them. The current page and the playing flags are left
        // as the test set them.
        frame_.state.lectureOpen = true;
        frame_.state.lectureVersion = lecture.version;
        frame_.state.lectureFolder = dir_.path();
        frame_.state.pageWidth = lecture.pageWidth;
        frame_.state.pageHeight = lecture.pageHeight;
        frame_.state.logo = lecture.logo;
        view_->RecalcZoom();
    }

    // Replaces a row's object with a probe.
    ProbeObject& Probe(int page, int row, PageRect rect, QColor color) {
        // Only the object is exchanged; the row keeps its time and its enabled flag, so a probe
        // falls due exactly when the written object would have. The object it replaces is
        // destroyed, and the returned reference is good only until the pages are cleared or opened
        // again.
        auto probe = std::make_unique<ProbeObject>(rect, color);
        ProbeObject& ref = *probe;
        doc_.eventList(page)->row(row).object = std::move(probe);
        return ref;
    }

    template <typename T>
    T& Object(int page, int row) {
        // A cast on a reference throws std::bad_cast when the row holds another type, so a wrong
        // row number ends the test instead of yielding a null object.
        return dynamic_cast<T&>(*doc_.eventList(page)->row(row).object);
    }

    void PlayAt(int ms) {
        frame_.state.playing = true;
        frame_.state.paused = false;
        frame_.state.positionMs = ms;
    }

    // A repaint, as the engine asks for one, and its paint event. Once a browser is in the window,
    // Qt composes the window with it and paints from the event loop, not at once.
    void Paint() {
        // The count is taken before the request, so the wait succeeds whether the paint event
        // arrives inside RepaintNow or later from the event loop.
        const int before = paints_.count;
        view_->RepaintNow();
        ASSERT_TRUE(WaitUntil([&] { return paints_.count > before; }, 5s));
    }

    // The frame's state changed, and the view is told so as the engine tells it. It places the child
    // windows from the event loop, ahead of the paint it asks for; only the placement runs here.
    void Announce() {
        view_->Invalidate();
        QCoreApplication::sendPostedEvents(view_.get(), QEvent::MetaCall);
    }
    // Paints the view into an image.
    QImage Grab() { return view_->viewport()->grab().toImage(); }
    // Clicks at a point of the view (page units at 100 %, no scrolling).
    void Click(QPoint at) { SendMouse(view_->viewport(), QEvent::MouseButtonPress, at); }

    QString FileUrl(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)).toString(); }

    CWebProfiles web_;  // outlives the view and its browsers
    QTemporaryDir dir_;
    PaintCounter paints_;
    CHalvioPlayerDoc doc_;
    FakeFrame frame_;
    std::unique_ptr<CQVDisplayFormView> view_;
    std::vector<QUrl> opened_;
    // SetUp replaces the timer's start with a function that only stores the delay. The timer then
    // never fires by itself; a test calls FirePlacementTimer.
    std::vector<int> placementDelays_;  // one per arming of the placement timer
};

// --- zoom and scroll sizes ----------------------------------------------------------------------

TEST_F(DisplayViewTest, FitZoomFollowsTheWindowWidthAndFixedZoomIsOneHundredPercent) {
    view_->OnInitialUpdate();
    EXPECT_EQ(view_->scrollSize(), QSize(100, 100));  // no lecture yet

    PageFileWriter page;
    page.Add<CPageObject>();
    // The mode is set before Open because Open recalculates the zoom. At a width of 400 the fit is
    // 400 / 800 = 0.5, and the page height follows as 600 * 0.5 = 300.
    view_->SetZoomMode(1);
    Open({&page});
    // The bars of the first, unfitted size go once the fitted sizes are set.
    ASSERT_TRUE(WaitUntil([&] { return view_->viewport()->width() == 400; }, 2s));
    EXPECT_FLOAT_EQ(view_->model().zoomX(), 0.5f);
    EXPECT_FLOAT_EQ(view_->model().zoomY(), 0.5f);
    EXPECT_EQ(frame_.zoomTexts.last(), "확대/축소 50%");
    EXPECT_EQ(view_->scrollSize(), QSize(400, 300));

    // A resize recomputes the fit.
    view_->resize(600, 500);
    // The resize reaches the view through the event loop, hence the wait. 600 / 800 gives 75 %,
    // and 600 units of height become 450 pixels.
    ASSERT_TRUE(WaitUntil([&] { return frame_.zoomTexts.last() == "확대/축소 75%"; }, 2s));
    EXPECT_EQ(view_->scrollSize(), QSize(600, 450));

    // Setting the mode is followed by RecalcZoom, which is what brings the factor, the zoom text
    // and the scroll sizes up to date.
    view_->SetZoomMode(0);
    view_->RecalcZoom();
    EXPECT_FLOAT_EQ(view_->model().zoomX(), 1.0f);
    EXPECT_EQ(frame_.zoomTexts.last(), "확대/축소 100%");
    EXPECT_EQ(view_->scrollSize(), QSize(800, 600));
}

// A fitted page taller than the window needs the vertical bar; the fit takes the width the bar
// leaves. At 710 units high the page would fit the window's height at the narrower width but not
// at the full one: a fit from the current width would then flip the bar on and off for ever.
TEST_F(DisplayViewTest, FitLeavesRoomForTheVerticalBarAndSettles) {
    for (const int height : {2000, 710}) {
        SCOPED_TRACE(height);
        PageFileWriter page;
        page.Add<CPageObject>();
        view_->SetZoomMode(1);
        Open({&page}, Lecture(1.15, 800, height));
        // The expected fit uses the width beside the bar even where no bar is shown. With a bar of
        // 16 pixels the client width is 384 and the zoom 0.48: 710 units become about 341 pixels
        // and fit into 350, while the full width's 0.5 would give 355 and call for a bar. A height
        // of 2000 needs the bar in either case.
        const int client = 400 - view_->verticalScrollBar()->sizeHint().width();
        const float fit = float(double(client) / 800.0);
        WaitUntil([] { return false; }, 300ms);  // the bars settle
        // A fit that kept flipping would go on reporting zoom texts, so an unchanged count over a
        // further 300 ms shows that it has settled.
        const qsizetype shown = frame_.zoomTexts.size();
        WaitUntil([] { return false; }, 300ms);
        EXPECT_EQ(frame_.zoomTexts.size(), shown);
        EXPECT_FLOAT_EQ(view_->model().zoomX(), fit);
        EXPECT_FALSE(view_->horizontalScrollBar()->isVisible());
        EXPECT_EQ(view_->verticalScrollBar()->isVisible(), height == 2000);
    }
}

TEST_F(DisplayViewTest, ScrollSizeComesFromTheCurrentPagesSizeRecord) {
    // A background picture larger than the lecture's page enlarges its page only.
    QImage back(1000, 700, QImage::Format_RGB32);
    back.fill(Qt::gray);
    ASSERT_TRUE(back.save(dir_.filePath("back.png")));
    PageFileWriter first, second;
    first.Add<CPageObject>();
    // The name differs from back.png in case only, so the picture's size can count only if the
    // file is found regardless of case.
    AddObject<CBackImageObject>(first, {0, 0, 1000, 700}).record().fileName = "BACK.PNG";
    second.Add<CPageObject>();
    Open({&first, &second});
    EXPECT_EQ(view_->scrollSize(), QSize(1000, 700));
    // The page is switched in the state alone, which tells the view nothing, so the new scroll
    // size appears only after UpdateScrollSizes.
    frame_.state.currentPage = 1;
    view_->UpdateScrollSizes();
    EXPECT_EQ(view_->scrollSize(), QSize(800, 600));
}

// --- drawing ------------------------------------------------------------------------------------

TEST_F(DisplayViewTest, WhilePlayingOnlyDueEnabledRowsAreDrawnInRowOrder) {
    PageFileWriter page;
    page.Add<CPageObject>();
    page.Add<CRectObject>("00:00:01.0");
    page.Add<CRectObject>("00:00:10.0");
    page.Add<CRectObject>("00:00:02.0", false);
    AddObject<CGifObject>(page, {200, 200, 260, 240}, "00:00:10.0");
    AddObject<CGifObject>(page, {300, 200, 360, 240}, "00:00:01.0", false);
    Open({&page});
    ProbeObject& early = Probe(0, 1, {10, 10, 110, 60}, Qt::red);
    ProbeObject& due10 = Probe(0, 2, {50, 30, 150, 80}, Qt::blue);  // over the first one
    ProbeObject& disabled = Probe(0, 3, {10, 100, 110, 150}, Qt::green);
    CGifObject& gif = Object<CGifObject>(0, 4);
    CGifObject& disabledGif = Object<CGifObject>(0, 5);
    ASSERT_NE(gif.host(), nullptr);
    ASSERT_NE(disabledGif.host(), nullptr);
    disabledGif.host()->Show();

    PlayAt(9900);
    Announce();
    QImage shot = Grab();
    EXPECT_EQ(shot.pixelColor(60, 40), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(140, 70), QColor(Qt::white));  // not due yet
    EXPECT_EQ(shot.pixelColor(50, 120), QColor(Qt::white));  // disabled
    EXPECT_FALSE(gif.host()->IsShown());
    EXPECT_FALSE(disabledGif.host()->IsShown());
    EXPECT_TRUE(due10.draws.empty());

    PlayAt(10000);
    Announce();
    shot = Grab();
    EXPECT_EQ(shot.pixelColor(60, 40), QColor(Qt::blue));  // the later row paints over
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(140, 70), QColor(Qt::blue));
    EXPECT_TRUE(gif.host()->IsShown());
    EXPECT_EQ(gif.host()->Geometry(), QRect(200, 200, 60, 40));
    EXPECT_FALSE(early.draws.empty());
    EXPECT_EQ(early.draws.back().onScreen, 1);
    EXPECT_TRUE(disabled.draws.empty());
}

TEST_F(DisplayViewTest, StoppedOrPausedDrawsEveryEnabledRow) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "stopped");
        PageFileWriter page;
        page.Add<CPageObject>();
        page.Add<CRectObject>("00:59:00.0");
        page.Add<CRectObject>("00:00:00.0", false);
        AddObject<CGifObject>(page, {200, 200, 260, 240}, "00:59:00.0");
        Open({&page});
        ProbeObject& late = Probe(0, 1, {10, 10, 110, 60}, Qt::red);
        ProbeObject& disabled = Probe(0, 2, {10, 100, 110, 150}, Qt::green);
        frame_.state.playing = paused;
        frame_.state.paused = paused;
        frame_.state.positionMs = 1000;

        Announce();
        const QImage shot = Grab();
        EXPECT_EQ(shot.pixelColor(60, 40), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(50, 120), QColor(Qt::white));
        EXPECT_EQ(late.draws.size(), 1u);
        EXPECT_TRUE(disabled.draws.empty());
        EXPECT_TRUE(Object<CGifObject>(0, 3).host()->IsShown());
    }
}

// A page of 64 large text boxes full of text: each paint renders boxes while its time lasts and
// asks for the next, so that the window answers while the page comes whole, within the budget.
TEST_F(DisplayViewTest, APageOfManyLargeTextBoxesComesInPaintsThatKeepToTheirTime) {
    CTextPictureBudget& budget = CTextPictureBudget::Instance();
    const qint64 saved = budget.budget();
    budget.SetBudget(qint64(16) << 20);
    std::string words;
    for (int i = 0; i < 6000; ++i) words += "\\'c7\\'d1 word ";
    PageFileWriter page;
    page.Add<CPageObject>();
    for (int i = 0; i < 64; ++i)
        AddObject<CTextObject>(page, {0, 0, 400, 350})
            .SetRtf(
                "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0\\fnil\\fcharset129 "
                "\\'b1\\'bc\\'b8\\'b2;}}\\f0\\fs8 " +
                words + "}");
    Open({&page});
    const auto rendered = [&] {
        int n = 0;
        for (int row = 1; row <= 64; ++row) n += Object<CTextObject>(0, row).rendered();
        return n;
    };
    QElapsedTimer clock;
    clock.start();
    view_->RepaintNow();
    const qint64 first = clock.elapsed();
    EXPECT_LT(rendered(), 64) << "all boxes in one paint of " << first << " ms";
    // The pass's time and the one box begun last. Generous: a sanitizer build on two busy cores
    // takes several times as long for one box, and the page drawn whole took 40 s.
    EXPECT_LT(first, CTextPictureBudget::kPaintMs + 4000);
    clock.restart();
    qint64 fired = -1;
    QTimer::singleShot(1000, view_.get(), [&] { fired = clock.elapsed(); });
    ASSERT_TRUE(WaitUntil([&] { return rendered() == 64 && fired >= 0; }, 120s));
    // Late by at most a paint and a box, which a sanitizer build on two busy cores stretches to
    // about 300 ms; a window held by the whole page answered after 40 s.
    EXPECT_LT(fired, 3000);
    EXPECT_LE(budget.heldBytes(), qint64(16) << 20);
    const QImage shot = Grab();
    int dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) dark += qGray(shot.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    budget.SetBudget(saved);
}

TEST_F(DisplayViewTest, BusyShowsOnlyTheBackgroundAndClosingDrawsNothing) {
    QImage cover(50, 40, QImage::Format_RGB32);
    cover.fill(Qt::magenta);
    ASSERT_TRUE(cover.save(dir_.filePath("cover.jpg"), "PNG"));
    view_->SetCoverPicturePath(dir_.filePath("cover.jpg"));
    PageFileWriter page;
    page.Add<CPageObject>();
    page.Add<CRectObject>();
    Open({&page});
    ProbeObject& probe = Probe(0, 1, {100, 100, 200, 200}, Qt::red);
    // With this value the cover would be painted on a stopped page, as the cover test shows, so
    // its absence here comes from the busy state alone.
    frame_.state.logo = 0;

    frame_.state.busy = true;
    QImage shot = Grab();
    EXPECT_EQ(shot.pixelColor(150, 150), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::white));  // no cover either
    EXPECT_TRUE(probe.draws.empty());

    frame_.state.busy = false;
    frame_.state.closing = true;
    Grab();
    EXPECT_TRUE(probe.draws.empty());
}

TEST_F(DisplayViewTest, CoverPictureCoversThePageWhenStoppedButNotWhilePlaying) {
    QImage cover(50, 40, QImage::Format_RGB32);
    cover.fill(Qt::magenta);
    const QString path = dir_.filePath("cover.png");
    // The path is set while the file is still missing, which makes the first drawing fail to load
    // it. The view must keep the path and try again at a later drawing, or the picture saved below
    // would never appear.
    view_->SetCoverPicturePath(path);  // not written yet
    PageFileWriter page;
    page.Add<CPageObject>();
    page.Add<CRectObject>();
    LectureState lecture = Lecture();
    lecture.logo = 0;
    Open({&page}, lecture);
    Probe(0, 1, {0, 0, 200, 200}, Qt::red);

    EXPECT_EQ(Grab().pixelColor(10, 10), QColor(Qt::red));  // a missing file: drawing goes on
    ASSERT_TRUE(cover.save(path));
    // Tried again: the drawing that loads it paints nothing of it, the next one paints it over
    // the page.
    EXPECT_EQ(Grab().pixelColor(10, 10), QColor(Qt::red));
    QImage shot = Grab();
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::magenta));
    // The last pixel of a 50 by 40 picture placed at the origin: the cover is painted in its own
    // size and not stretched over the page, so (60, 10) still shows the object beneath.
    EXPECT_EQ(shot.pixelColor(49, 39), QColor(Qt::magenta));
    EXPECT_EQ(shot.pixelColor(60, 10), QColor(Qt::red));

    PlayAt(1000);
    EXPECT_EQ(Grab().pixelColor(10, 10), QColor(Qt::red));

    frame_.state.playing = false;
    frame_.state.logo = 1;
    EXPECT_EQ(Grab().pixelColor(10, 10), QColor(Qt::red));
}

// --- links --------------------------------------------------------------------------------------

TEST_F(DisplayViewTest, ClickWhereObjectsOverlapActsOnTheLaterRow) {
    for (const char* name : {"first.pdf", "second.pdf"}) test::WriteFile(dir_.filePath(name), "%PDF-1.4\n");
    PageFileWriter page;
    page.Add<CPageObject>();
    SetLink(AddObject<CGifObject>(page, {10, 10, 110, 110}), "first.pdf");
    SetLink(AddObject<CGifObject>(page, {60, 60, 160, 160}), "Second.PDF");  // case is ignored
    AddObject<CGifObject>(page, {200, 10, 300, 110});                        // no link
    SetLink(AddObject<CGifObject>(page, {250, 10, 350, 110}), "first.pdf");
    AddObject<CGifObject>(page, {250, 10, 290, 50});  // over it, no link
    Open({&page});

    // (80, 80) lies in the first two objects, which overlap from 60 to 110 both ways, and the
    // later row wins. (20, 20) lies in the first one only.
    Click({80, 80});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toString(), FileUrl("second.pdf"));
    Click({20, 20});
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1].toString(), FileUrl("first.pdf"));
    // The topmost object has no link: the linked one below it is not asked.
    Click({260, 20});
    EXPECT_EQ(opened_.size(), 2u);
    // Here only the linked object of row 4 is under the pointer, which shows that its link works
    // and that the click before was stopped by the object above it.
    Click({320, 80});
    EXPECT_EQ(opened_.size(), 3u);
    EXPECT_EQ(frame_.suspends, 0);  // stopped: nothing to hold
}

TEST_F(DisplayViewTest, RowDueAtTenSecondsIsDrawnThenButClickableFromTheNextTenth) {
    test::WriteFile(dir_.filePath("notes.pdf"), "%PDF-1.4\n");
    PageFileWriter page;
    page.Add<CPageObject>();
    SetLink(AddObject<CGifObject>(page, {10, 10, 110, 110}, "00:00:10.0"), "notes.pdf");
    Open({&page});
    CGifObject& gif = Object<CGifObject>(0, 1);

    PlayAt(10000);
    Paint();
    EXPECT_TRUE(gif.host()->IsShown());
    SendMouse(view_->viewport(), QEvent::MouseMove, {50, 50});
    // The attribute is set only while a widget has a cursor of its own, so testing it tells
    // whether the view set the hand or removed it again. The cursor's shape alone would also
    // reflect one inherited from a parent.
    EXPECT_FALSE(view_->viewport()->testAttribute(Qt::WA_SetCursor));
    Click({50, 50});
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(frame_.suspends, 0);

    // Clicking and the hand cursor follow a stricter rule than drawing: the position must have
    // passed the start time. At 10000 ms the object is visible but dead to the mouse, and at 10100
    // ms it reacts.
    PlayAt(10100);
    SendMouse(view_->viewport(), QEvent::MouseMove, {50, 50});
    EXPECT_EQ(view_->viewport()->cursor().shape(), Qt::PointingHandCursor);
    Click({50, 50});
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toString(), FileUrl("notes.pdf"));
    EXPECT_EQ(frame_.suspends, 1);  // held until the user continues
    EXPECT_EQ(frame_.resumes, 0);

    SendMouse(view_->viewport(), QEvent::MouseMove, {200, 200});
    EXPECT_FALSE(view_->viewport()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(DisplayViewTest, LinksAreIgnoredWhileAWindowHoldsTheLectureOrInOldLectures) {
    PageFileWriter page;
    page.Add<CPageObject>();
    SetLink(AddObject<CGifObject>(page, {10, 10, 110, 110}), "http://example.com/a");
    Open({&page});
    struct Case {
        const char* name;
        bool flash, video;
        double version;
        bool opens;
    };
    const Case cases[] = {
        {"plain", false, false, 1.15, true},         {"flash showing", true, false, 1.15, false},
        {"video playing", false, true, 1.15, false}, {"version 0.7", false, false, 0.7, false},
        {"version 0.71", false, false, 0.71, true},
    };
    // The page is opened once and only the frame's state varies, so the view has to consult the
    // state at each click. The version limit lies between 0.7, which is refused, and 0.71, which
    // is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened_.clear();
        frame_.state.flashShowing = c.flash;
        frame_.state.videoObjectPlaying = c.video;
        frame_.state.lectureVersion = c.version;
        Click({50, 50});
        EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(opened_[0], QUrl("http://example.com/a"));
        }
    }
}

TEST_F(DisplayViewTest, PageLinksSelectThePageLimitedToTheLast) {
    PageFileWriter page, second, third;
    page.Add<CPageObject>();
    // Page links count from 1 while the frame selects by index, so 2 selects index 1. A link of 9
    // in a lecture of three pages is limited to the last page, index 2.
    AddObject<CRectObject>(page, {0, 0, 100, 100}).record().pageLink = 2;
    AddObject<CRectObject>(page, {200, 0, 300, 100}).record().pageLink = 9;
    AddObject<CRectObject>(page, {0, 200, 100, 300});  // neither link nor page link
    second.Add<CPageObject>();
    third.Add<CPageObject>();
    Open({&page, &second, &third});
    // Probes stand in for the shapes' hit tests; the records (and their page links) stay.
    for (int row = 1; row <= 3; ++row) {
        // The record must be copied first, since Probe destroys the object it belongs to.
        // Assigning it afterwards restores the page link, which a new probe lacks.
        const ObjectRecord record = doc_.eventList(0)->row(row).object->record();
        Probe(0, row, record.rect, Qt::red).record() = record;
    }

    for (const QPoint at : {QPoint(50, 50), QPoint(250, 50), QPoint(50, 250)}) {
        // A followed link changes the current page in the fake frame, so each click has to start
        // from page 0 again, where the probes are.
        frame_.state.currentPage = 0;
        Click(at);
    }
    EXPECT_EQ(frame_.selectedPages, (std::vector<int>{1, 2}));
    frame_.state.currentPage = 0;
    SendMouse(view_->viewport(), QEvent::MouseMove, {250, 50});
    EXPECT_TRUE(view_->viewport()->testAttribute(Qt::WA_SetCursor));
    SendMouse(view_->viewport(), QEvent::MouseMove, {50, 250});
    EXPECT_FALSE(view_->viewport()->testAttribute(Qt::WA_SetCursor));

    // Page links came with version 1.10.
    frame_.selectedPages.clear();
    frame_.state.currentPage = 0;
    frame_.state.lectureVersion = 1.09;
    Click({50, 50});
    EXPECT_TRUE(frame_.selectedPages.empty());
}

TEST_F(DisplayViewTest, LinkWithWindowSizeOpensTheLinkWindowAndResumesAfterIt) {
    test::WriteFile(dir_.filePath("popup.html"), "<html><body>popup</body></html>");
    PageFileWriter page;
    page.Add<CPageObject>();
    SetLink(AddObject<CGifObject>(page, {10, 10, 110, 110}), "popup.html", 320, 240);
    Open({&page});

    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "stopped");
        frame_.suspends = frame_.resumes = 0;
        if (playing)
            PlayAt(5000);
        else
            frame_.state.playing = false;
        QString shownPath;
        int suspendsWhileShown = -1;
        // Click doesn't return while the link window is open, because the window runs its own
        // event loop inside the call. The timer fires within that loop, reads what is shown and
        // accepts the dialog, which lets Click finish.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<CLinkDlg*>(QApplication::activeModalWidget())) {
                shownPath = dialog->pagePath();
                suspendsWhileShown = frame_.suspends;
                dialog->accept();
            }
        });
        poll.start(20);
        Click({50, 50});
        poll.stop();
        EXPECT_EQ(shownPath, dir_.filePath("popup.html"));
        // The value starts at -1, so 0 can only mean that the window did appear and that nothing
        // had been held at that moment. A stopped lecture is neither held nor resumed.
        EXPECT_EQ(suspendsWhileShown, playing ? 1 : 0);
        EXPECT_EQ(frame_.resumes, playing ? 1 : 0);
        EXPECT_TRUE(opened_.empty());
    }
}

// --- web objects ----------------------------------------------------------------------------------

TEST_F(DisplayViewTest, WebObjectIsPlacedUnscaledAndHalfASecondLaterOnePixelWider) {
    test::WriteFile(dir_.filePath("page.html"),
                    "<html><head><title>web</title></head><body>web</body></html>");
    PageFileWriter page;
    page.Add<CPageObject>();
    AddObject<CWebObject>(page, {100, 80, 300, 230}).record().fileName = "PAGE.html";
    view_->SetZoomMode(1);
    Open({&page});
    ASSERT_FLOAT_EQ(view_->model().zoomX(), 0.5f);
    CWebObject& web = Object<CWebObject>(0, 1);
    EXPECT_EQ(web.browser(), nullptr);

    Paint();  // the drawing asks for the browser; it is made right after
    ASSERT_TRUE(WaitUntil([&] { return web.browser() != nullptr; }, 2s));
    auto* browser = view_->viewport()->findChild<CWebBrowser2*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->windowTitle(), "FLASH");
    // Shown from the lecture through its own scheme.
    EXPECT_TRUE(WaitUntil([&] { return browser->title() == "web"; }, 60s));
    EXPECT_EQ(browser->url().scheme(), kLectureScheme);
    EXPECT_EQ(browser->url().path(), "/page.html");
    EXPECT_TRUE(web.browser()->IsShown());
    EXPECT_EQ(browser->geometry(), QRect(100, 80, 200, 150));
    EXPECT_TRUE(view_->placementTimerArmed());
    // The delay is in milliseconds and was only recorded. The timer counts as armed until the test
    // fires it, so the first placement can be checked without racing against half a second.
    EXPECT_EQ(placementDelays_, std::vector<int>{500});

    view_->FirePlacementTimer();
    EXPECT_FALSE(view_->placementTimerArmed());
    EXPECT_EQ(browser->geometry(), QRect(100, 80, 201, 150));
    // Once: the drawings that follow do not start it again.
    Paint();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view_->placementTimerArmed());
    EXPECT_EQ(placementDelays_.size(), 1u);

    // At 100 % with the page scrolled, the browser follows the scroll position.
    view_->SetZoomMode(0);
    view_->RecalcZoom();
    view_->verticalScrollBar()->setValue(50);
    Paint();
    EXPECT_EQ(browser->geometry(), QRect(100, 30, 200, 150));
}

TEST_F(DisplayViewTest, WebBrowserGoesWhenItsRowIsNotDueThePageChangesOrThePageMediaStop) {
    test::WriteFile(dir_.filePath("page.html"), "<html><body>web</body></html>");
    PageFileWriter first, second;
    first.Add<CPageObject>();
    AddObject<CWebObject>(first, {10, 10, 200, 200}, "00:00:03.0").record().fileName = "page.html";
    second.Add<CPageObject>();
    Open({&first, &second});
    CWebObject& web = Object<CWebObject>(0, 1);
    auto drawn = [&] {
        // Painting only requests the browser, which is made afterwards from the event loop, so the
        // helper waits for it instead of checking right after the paint.
        Paint();
        return WaitUntil([&] { return web.browser() != nullptr; }, 2s);
    };
    auto browsers = [&] {
        // Browsers may be queued for deletion instead of deleted at once, and until then they are
        // still children of the viewport. Flushing the queue makes the count cover living ones
        // only.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view_->viewport()->findChildren<CWebBrowser2*>().size();
    };

    PlayAt(2900);
    Paint();
    // Events are processed before the check because a browser wrongly asked for would be made only
    // now.
    QCoreApplication::processEvents();
    EXPECT_EQ(web.browser(), nullptr);  // not due yet
    PlayAt(3000);
    ASSERT_TRUE(drawn());
    EXPECT_EQ(browsers(), 1);
    Paint();  // drawn again: the same browser
    EXPECT_EQ(browsers(), 1);

    PlayAt(2900);  // slider moved back: no longer due
    Paint();
    EXPECT_EQ(web.browser(), nullptr);
    EXPECT_EQ(browsers(), 0);

    PlayAt(3000);
    ASSERT_TRUE(drawn());
    view_->StopPageMedia(-1);
    EXPECT_EQ(web.browser(), nullptr);
    EXPECT_EQ(browsers(), 0);

    // Stopping the media removes the browser but doesn't bar it: the next drawing of a row that is
    // due creates another. The page change below relies on the paint in the same way, since the
    // state alone removes nothing.
    ASSERT_TRUE(drawn());
    frame_.state.currentPage = 1;
    Paint();
    EXPECT_EQ(web.browser(), nullptr);
    EXPECT_EQ(browsers(), 0);

    frame_.state.currentPage = 0;
    ASSERT_TRUE(drawn());
    doc_.ClearPages();  // the lecture closes
    EXPECT_EQ(browsers(), 0);
}

// --- repainting while playing ---------------------------------------------------------------------

// The engine drives the view as the application wires them: a position report that makes a row due
// repaints that row's rectangle, not the page.
TEST_F(DisplayViewTest, APositionReportThatMakesOneRowDueRepaintsOnlyThatRow) {
    PageFileWriter page;
    page.Add<CPageObject>();
    page.Add<CRectObject>("00:00:00.0");
    page.Add<CRectObject>("00:00:01.0");
    page.Add<CRectObject>("00:00:02.0");
    Open({&page});
    ProbeObject& first = Probe(0, 1, {0, 0, 400, 100}, Qt::green);
    ProbeObject& second = Probe(0, 2, {10, 150, 110, 200}, Qt::red);
    ProbeObject& third = Probe(0, 3, {200, 150, 300, 250}, Qt::blue);

    CDocumentPages pages(doc_);
    QuietTrack track;
    NoPanel video;
    NoContents panel;
    FirstPage selector;
    EngineView engineView(view_.get());
    CPlaybackEngine engine({&pages, &track, &video, &panel, &engineView, &selector, &selector, nullptr});
    CPlaybackEngine::Track t;
    t.soundReady = true;
    engine.SetTrack(t);
    engine.SetPageCount(doc_.eventListCount());
    engine.SetLectureOpen(true);
    // The frame's state as the controller reads it from the engine.
    auto report = [&](int ms) {
        frame_.state.positionMs = ms;
        engine.HandleMessage(WM_SOUND_POSITION, static_cast<WPARAM>(ms), 0);
    };
    auto settle = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    PlayAt(0);
    engine.Play();
    report(500);  // the walk's first report repaints the page completely
    settle();
    paints_.regions.clear();
    const size_t firstDraws = first.draws.size();

    report(1000);
    settle();
    ASSERT_EQ(paints_.regions.size(), 1u);
    const QRect row2 = view_->model().RowRect(2, {0, 0});
    EXPECT_EQ(paints_.regions[0], QRegion(row2));
    EXPECT_LT(row2.width() * row2.height(), view_->viewport()->width() * view_->viewport()->height() / 20);
    EXPECT_EQ(second.draws.size(), 1u);
    EXPECT_EQ(first.draws.size(), firstDraws);  // outside the repainted rectangle: not drawn again
    EXPECT_TRUE(third.draws.empty());
    EXPECT_EQ(Grab().pixelColor(60, 175), QColor(Qt::red));

    paints_.regions.clear();
    report(1500);  // nothing falls due: nothing is repainted
    settle();
    EXPECT_TRUE(paints_.regions.empty());
    report(2000);
    settle();
    ASSERT_EQ(paints_.regions.size(), 1u);
    EXPECT_EQ(paints_.regions[0], QRegion(view_->model().RowRect(3, {0, 0})));
}

// --- scrolling into view ------------------------------------------------------------------------

TEST_F(DisplayViewTest, ScrollToObjectScrollsOnlyWhatIsNotInView) {
    PageFileWriter page;
    page.Add<CPageObject>();
    AddObject<CRectObject>(page, {600, 500, 700, 600});    // 1: inside the window
    AddObject<CRectObject>(page, {100, 500, 200, 600});    // 2: left of it
    AddObject<CRectObject>(page, {600, 1000, 700, 1100});  // 3: below it
    AddObject<CRectObject>(page, {850, 500, 950, 600});    // 4: reaches out on the right
    AddObject<CVideoObject>(page, {0, 0, 10, 10});         // 5
    AddObject<CFlashObject>(page, {0, 0, 10, 10});         // 6
    AddObject<CBackImageObject>(page, {0, 0, 10, 10});     // 7
    Open({&page}, Lecture(1.15, 2000, 1500));
    QScrollBar* h = view_->horizontalScrollBar();
    QScrollBar* v = view_->verticalScrollBar();
    ASSERT_EQ(view_->size(), QSize(400, 350));

    struct Case {
        int row;
        int zoomMode;
        QPoint expected;
    };
    // From (500, 400) the window shows about x 500 to 900 and y 400 to 750. Row 1 lies inside and
    // moves nothing; row 2 takes x to its left edge at 100, row 3 takes y to its top at 1000, and
    // row 4, ending at 950, takes x to 850. The page, video and flash rows leave the position
    // alone, while the background picture and fit zoom go back to the origin.
    const Case cases[] = {
        {1, 0, {500, 400}}, {2, 0, {100, 400}}, {3, 0, {500, 1000}}, {4, 0, {850, 400}}, {5, 0, {500, 400}},
        {6, 0, {500, 400}}, {0, 0, {500, 400}}, {7, 0, {0, 0}},      {1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // RecalcZoom is deliberately absent: the scroll ranges stay those of full size, so (500,
        // 400) can be reached in fit mode too and a return to the origin is visible.
        view_->SetZoomMode(c.zoomMode);
        h->setValue(500);
        v->setValue(400);
        ASSERT_EQ(QPoint(h->value(), v->value()), QPoint(500, 400));
        view_->ScrollToObject(0, c.row);
        EXPECT_EQ(QPoint(h->value(), v->value()), c.expected);
    }
}

// --- printing -----------------------------------------------------------------------------------

TEST_F(DisplayViewTest, PrintsTheChosenPagesAndKeepsThePageShown) {
    PageFileWriter first, second, third;
    for (PageFileWriter* p : {&first, &second, &third}) {
        p->Add<CPageObject>();
        p->Add<CRectObject>("00:50:00.0");
        p->Add<CRectObject>("00:00:00.0", false);
    }
    Open({&first, &second, &third});
    std::vector<ProbeObject*> printed, skipped;
    for (int p = 0; p < 3; ++p) {
        printed.push_back(&Probe(p, 1, {10, 10, 200, 100}, Qt::red));
        skipped.push_back(&Probe(p, 2, {10, 10, 200, 100}, Qt::green));
    }
    frame_.state.currentPage = 2;

    UiScript script;
    UiAnswer answer;
    answer.print = PrintRange{1, 2};
    script.Queue(answer);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir_.filePath("out.pdf");
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(view_->CanPrint());
    ASSERT_TRUE(view_->Print(printer));

    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, UiShown::Print);
    EXPECT_EQ(script.shown()[0].text, "1");  // range offered: 1 to the page count
    EXPECT_EQ(script.shown()[0].caption, "3");
    // Pages print from their own rows: no page jump, so the lecture stays where it was.
    EXPECT_TRUE(frame_.selectedPages.empty());
    EXPECT_EQ(frame_.state.currentPage, 2);
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(printed[p]->draws.size(), 1u) << p;
        EXPECT_EQ(printed[p]->draws[0].onScreen, 0);
        EXPECT_TRUE(printed[p]->draws[0].printer);
        EXPECT_EQ(printed[p]->draws[0].dpiX, CQVDisplayFormView::kPrintDpi);
        EXPECT_TRUE(skipped[p]->draws.empty());
    }
    EXPECT_TRUE(printed[2]->draws.empty());
    const QByteArray bytes = test::ReadFile(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")), 2);
}

// The box holding the ink (luminance below 160) of an image within area; null without ink.
QRect InkBox(const QImage& image, const QRect& area) {
    QRect box;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) box |= QRect(x, y, 1, 1);
    return box;
}

// A page printed to PDF and rasterised at 100 dpi has one raster pixel per page unit (6 dots per
// unit at 600 dpi): its frame and its text must lie as on the screen at 100 %, at the same size
// whatever resolution the printer works at.
TEST_F(DisplayViewTest, PrintedPageHasTheScreenLayoutAtOneSizeOnEveryResolution) {
    PageFileWriter page;
    page.Add<CPageObject>();
    auto& frame = AddObject<CRectObject>(page, {50, 40, 650, 340});
    frame.record().fillColor = -1;
    frame.record().lineColor = 0;
    frame.record().lineWidth = 2;
    AddObject<CTextObject>(page, {100, 100, 600, 300})
        .SetRtf(
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 Wide words wrap inside the frame "
            "as they do on the screen, line for line\\par}");
    view_->resize(700, 400);
    Open({&page});
    const QImage screen = Grab().convertToFormat(QImage::Format_RGB32);
    const QRect screenFrame = InkBox(screen, screen.rect());
    ASSERT_FALSE(screenFrame.isNull());
    const QRect screenText = InkBox(screen, screenFrame.adjusted(8, 8, -8, -8));
    ASSERT_FALSE(screenText.isNull());
    ASSERT_GT(screenText.height(), 40) << "the text wraps to several lines";

    for (const int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(dpi);
        UiScript script;
        UiAnswer answer;
        answer.print = PrintRange{1, 1};
        script.Queue(answer);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(dpi);
        const QString pdf = dir_.filePath(QString("print%1.pdf").arg(dpi));
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(view_->Print(printer));
        const QString base = dir_.filePath(QString("print%1").arg(dpi));
        const test::ToolRun run =
            test::RunProgram("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, base});
        ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
        const QImage sheet = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(sheet.isNull());
        const QRect printedFrame = InkBox(sheet, sheet.rect());
        EXPECT_NEAR(printedFrame.width(), screenFrame.width(), 3);
        EXPECT_NEAR(printedFrame.height(), screenFrame.height(), 3);
        const QRect printedText = InkBox(sheet, printedFrame.adjusted(8, 8, -8, -8));
        ASSERT_FALSE(printedText.isNull());
        // Text and frame at one scale: the text's place and size in its frame are the screen's.
        const QPoint screenAt = screenText.topLeft() - screenFrame.topLeft();
        const QPoint printedAt = printedText.topLeft() - printedFrame.topLeft();
        EXPECT_NEAR(printedAt.x(), screenAt.x(), 3);
        EXPECT_NEAR(printedAt.y(), screenAt.y(), 4);
        EXPECT_NEAR(printedText.width(), screenText.width(), screenText.width() * 0.05);
        EXPECT_NEAR(printedText.height(), screenText.height(), 4);
    }
}

TEST_F(DisplayViewTest, PrintDialogOffersTheCurrentPageAndPreviewShowsEveryPage) {
    PageFileWriter first, second, third;
    for (PageFileWriter* p : {&first, &second, &third}) {
        p->Add<CPageObject>();
        p->Add<CRectObject>("00:00:01.0");
    }
    Open({&first, &second, &third});
    std::vector<ProbeObject*> probes;
    for (int p = 0; p < 3; ++p) probes.push_back(&Probe(p, 1, {10, 10, 200, 100}, Qt::red));
    const auto printed = [&](int p) {
        return std::count_if(probes[p]->draws.begin(), probes[p]->draws.end(),
                             [](const ProbeObject::DrawCall& d) { return d.printer; });
    };
    frame_.state.currentPage = 1;
    frame_.state.positionMs = 1500;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath("current.pdf"));
    // The real dialog, answered with the current page alone.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->printer()->setPrintRange(QPrinter::CurrentPage);
        EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintCurrentPage));
        dialog->done(QDialog::Accepted);
    });
    ASSERT_TRUE(view_->Print(printer));
    EXPECT_EQ(printed(1), 1);
    EXPECT_EQ(printed(0) + printed(2), 0);

    int previewPages = -1;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        if (preview && preview->pageCount() > 0) previewPages = preview->pageCount();
        if (previewPages > 0 || waited.elapsed() > 20000) dialog->reject();
    });
    poll.start(20);
    view_->PrintPreview();
    poll.stop();
    EXPECT_EQ(previewPages, 3);
    for (int p = 0; p < 3; ++p) EXPECT_GE(printed(p), 1) << p;
    EXPECT_TRUE(frame_.selectedPages.empty());
    EXPECT_EQ(frame_.state.currentPage, 1);
    EXPECT_EQ(frame_.state.positionMs, 1500);
}

TEST_F(DisplayViewTest, PrintingIsOfferedOnlyWithALectureThatIsStopped) {
    UiScript script;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath("none.pdf"));
    EXPECT_FALSE(view_->CanPrint());  // no lecture

    PageFileWriter page;
    page.Add<CPageObject>();
    Open({&page});
    EXPECT_TRUE(view_->CanPrint());
    PlayAt(0);
    EXPECT_FALSE(view_->CanPrint());
    EXPECT_FALSE(view_->Print(printer));
    // Pausing isn't enough, because a paused lecture is still playing for this purpose. The empty
    // script below shows that the refusal comes before the user is asked anything.
    frame_.state.paused = true;
    EXPECT_FALSE(view_->CanPrint());
    EXPECT_FALSE(view_->Print(printer));
    EXPECT_TRUE(script.shown().empty());
    EXPECT_TRUE(frame_.selectedPages.empty());
}

// --- a page as the user sees it -----------------------------------------------------------------

// Real page objects, read from a page file, at fit zoom; the picture goes to the build folder.
TEST_F(DisplayViewTest, ScreenshotOfAPageWithRealObjects) {
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(dir_.filePath("pic.jpg"), "JPG"));
    PageFileWriter page;
    page.Add<CPageObject>();
    auto& rect = AddObject<CRectObject>(page, {40, 40, 360, 200});
    rect.record().fillColor = 0x000000FF;  // red (0x00BBGGRR)
    rect.record().lineColor = 0x00000000;
    rect.record().lineWidth = 3;
    auto& ellipse = AddObject<CEllipseObject>(page, {420, 60, 740, 260});
    ellipse.record().fillColor = 0x0000C000;
    ellipse.record().lineColor = 0x00800000;
    ellipse.record().lineWidth = 2;
    auto& line = AddObject<CLineObject>(page, {40, 300, 740, 300});
    line.record().lineColor = 0x00FF0000;
    line.record().lineWidth = 4;
    AddObject<CImageObject>(page, {440, 340, 600, 460}).record().fileName = "PIC.JPG";
    auto& text = AddObject<CTextObject>(page, {40, 340, 400, 440});
    text.SetRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs32 Lecture page\\par}");
    view_->SetZoomMode(1);
    // 640 / 800 gives 80 %, and the page's 600 units become 480 pixels. That is less than the
    // window's 500, so no vertical bar takes width away from the fit.
    view_->resize(640, 500);
    Open({&page});
    ASSERT_TRUE(WaitUntil([&] { return frame_.zoomTexts.last() == "확대/축소 80%"; }, 2s));
    // The fitted page needs no scroll bars.
    EXPECT_TRUE(WaitUntil([&] { return view_->viewport()->size() == QSize(640, 500); }, 2s));

    const QImage shot = view_->grab().toImage();
    // Saved beside the test program and not in the temporary folder, which is deleted with the
    // fixture.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("display_view_screenshot.png");
    ASSERT_TRUE(shot.save(path));
    std::printf("display view screenshot: %s\n", qPrintable(path));
    // Inside the red rectangle at 80 %: (40, 40)-(360, 200) -> (32, 32)-(288, 160).
    EXPECT_EQ(shot.pixelColor(150, 100), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(Qt::white));
}

// --- the objects' child windows -----------------------------------------------------------------

TEST_F(DisplayViewTest, GifHostIsMadeOnceAtLoadingAndStaysPutWhenScrolledOrZoomed) {
    PageFileWriter page;
    page.Add<CPageObject>();
    // The file doesn't exist on purpose: the host belongs to the object and is made, named and
    // placed whether or not there is a picture to load.
    AddObject<CGifObject>(page, {300, 250, 380, 310}).record().fileName = "missing.gif";
    Open({&page}, Lecture(1.15, 2000, 1500));
    CGifObject& gif = Object<CGifObject>(0, 1);
    ASSERT_NE(gif.host(), nullptr);
    auto* host = view_->viewport()->findChild<CGifHost*>();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isEnabled());  // clicks reach the view
    EXPECT_EQ(host->fileName(), dir_.filePath("missing.gif"));
    EXPECT_FALSE(gif.host()->IsShown());

    Paint();
    EXPECT_EQ(host->geometry(), QRect(300, 250, 80, 60));
    // Unlike a web browser, a GIF host doesn't follow the scroll position, and the fit zoom
    // doesn't shrink it either. After scrolling by 120 and changing the zoom it must still be at
    // (300, 250) with a size of 80 by 60.
    view_->horizontalScrollBar()->setValue(120);
    view_->SetZoomMode(1);
    view_->RecalcZoom();
    Paint();
    EXPECT_EQ(host->geometry(), QRect(300, 250, 80, 60));
    EXPECT_TRUE(host->isVisible());
    view_->StopPageMedia(-1);
    EXPECT_FALSE(gif.host()->IsShown());

    // Loading the object again keeps its host (and what it shows).
    IChildWindow* before = gif.host();
    ByteWriter out;
    gif.Save(out, 1.15);
    const QByteArray record = out.take();
    ByteReader in(record);
    const LoadContext ctx{1.15, dir_.path(), nullptr};
    ASSERT_TRUE(gif.Load(in, ctx));
    EXPECT_EQ(gif.host(), before);
    EXPECT_EQ(view_->viewport()->findChildren<CGifHost*>().size(), 1);
}

// Painting only paints: a child window that is elsewhere, or shown where its row is not due, stays
// so through any number of paints; the placement that the next change brings puts it right.
TEST_F(DisplayViewTest, PaintingLeavesTheChildWindowsAsTheyAre) {
    test::WriteFile(dir_.filePath("page.html"), "<html><body>web</body></html>");
    PageFileWriter page;
    page.Add<CPageObject>();
    AddObject<CGifObject>(page, {300, 250, 380, 310}).record().fileName = "missing.gif";
    AddObject<CGifObject>(page, {10, 10, 50, 50}, "00:00:00.0", false);
    AddObject<CWebObject>(page, {100, 80, 300, 230}).record().fileName = "page.html";
    Open({&page}, Lecture(1.15, 2000, 1500));
    CGifObject& gif = Object<CGifObject>(0, 1);
    CGifObject& disabledGif = Object<CGifObject>(0, 2);
    CWebObject& web = Object<CWebObject>(0, 3);
    Paint();
    ASSERT_TRUE(WaitUntil([&] { return web.browser() != nullptr; }, 2s));
    ASSERT_EQ(gif.host()->Geometry(), QRect(300, 250, 80, 60));
    ASSERT_EQ(web.browser()->Geometry(), QRect(100, 80, 200, 150));
    ASSERT_FALSE(disabledGif.host()->IsShown());

    gif.host()->Move(0, 0, 20, 20);
    web.browser()->Move(5, 5, 30, 30);
    disabledGif.host()->Show();
    for (int i = 0; i < 2; ++i) Grab();
    EXPECT_EQ(gif.host()->Geometry(), QRect(0, 0, 20, 20));
    EXPECT_EQ(web.browser()->Geometry(), QRect(5, 5, 30, 30));
    EXPECT_TRUE(disabledGif.host()->IsShown());

    // Scrolling places them: the browser follows the scroll position, the GIF host does not.
    view_->verticalScrollBar()->setValue(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(gif.host()->Geometry(), QRect(300, 250, 80, 60));
    EXPECT_EQ(web.browser()->Geometry(), QRect(100, 30, 200, 150));
    EXPECT_FALSE(disabledGif.host()->IsShown());
}

TEST_F(DisplayViewTest, WebObjectDrawnOnThePrinterMovesItsBrowserToTheZoomedRectangle) {
    // This object belongs to no page and is gone at the end of the test, before the view that its
    // browser lives in.
    CWebObject web;
    web.record().rect = {100, 80, 300, 230};
    web.SetBrowser(view_->CreateWebBrowser(QString()));
    DrawContext dc;
    dc.zoomX = dc.zoomY = 0.5f;
    // With 0 for the screen argument the rectangle is zoomed, where drawing in the window leaves
    // it unscaled: at 0.5, (100, 80) becomes (50, 40) and 200 by 150 becomes 100 by 75. The
    // context has no painter, so moving the browser doesn't depend on one.
    web.Draw(dc, 0);
    EXPECT_EQ(web.browser()->Geometry(), QRect(50, 40, 100, 75));
}

}  // namespace
}  // namespace halvio
