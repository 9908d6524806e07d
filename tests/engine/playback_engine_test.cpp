#include "player/engine/playback_engine.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace halvio {
namespace {

// The defaults make {"00:00:01.0"} an enabled rectangle. In the cases row 0 of a page is its Page
// row, whose time is the start of the page, and the rows to be fired begin at index 1.
struct FakeRow {
    std::string time;
    bool enabled = true;
    ObjectKind kind = ObjectKind::Rect;
};

// Pages and rows count from 0 here, and there is no range check: the engine has to stay within
// PageCount and RowCount. The trace counts pages from 1, so page index 1 shows up there as 2.
class FakeDocument : public IEngineDocument {
public:
    std::vector<std::vector<FakeRow>> pages;
    int PageCount() const override { return static_cast<int>(pages.size()); }
    int RowCount(int p) const override { return static_cast<int>(pages[p].size()); }
    // Returns a reference into pages. It ends when a case assigns a new table, which some cases do
    // between two runs.
    const std::string& RowTime(int p, int r) const override { return pages[p][r].time; }
    bool RowEnabled(int p, int r) const override { return pages[p][r].enabled; }
    ObjectKind RowKind(int p, int r) const override { return pages[p][r].kind; }
};

class FakeSpeech : public ISpeechTrack {
public:
    std::vector<std::string> calls;
    bool initOk = true;
    void QVASetRate(int f) override { calls.push_back("rate " + std::to_string(f)); }
    void QVASetSpeed(double s) override { calls.push_back("speed " + QString::number(s).toStdString()); }
    bool QVAPlayInit() override {
        calls.push_back("init");
        return initOk;
    }
    void QVAOpen(const QString& p) override { calls.push_back("open " + p.toStdString()); }
    void QVAPlayFrom(unsigned ms) override {
        calls.push_back("from " + std::to_string(ms));
        ++plays;
    }
    void QVAPause() override { calls.push_back("pause"); }
    void QVAClose() override { calls.push_back("close"); }
    void QVASetFile(const QString& p) override { calls.push_back("setfile " + p.toStdString()); }
    int QVAGetLength(const QString&) override { return length; }
    unsigned QVAPlayId() const override { return plays; }
    int length = 60000;
    unsigned plays = 0;
};

class FakeVideo : public IPanelVideo {
public:
    bool shown = false;
    int position = 0, duration = 0;
    std::vector<std::string> calls;
    void SetVideoNotify(unsigned m, int period, bool post) override {
        calls.push_back("notify " + std::to_string(m) + " " + std::to_string(period) + " " +
                        std::to_string(post));
    }
    void OpenVideo(const QString& p) override {
        shown = true;
        calls.push_back("open " + p.toStdString());
    }
    void PauseVideo() override { calls.push_back("pause"); }
    void ResumeVideo() override { calls.push_back("resume"); }
    void SeekVideo(double s) override { calls.push_back("seek " + std::to_string(int(s * 1000))); }
    void SetVideoRate(double r) override { calls.push_back("rate " + QString::number(r).toStdString()); }
    int GetVideoPositionMs() override { return position; }
    int GetVideoDurationMs() override { return duration; }
    void CloseVideo() override {
        shown = false;
        calls.push_back("closevideo");
    }
    bool IsVideoShown() const override { return shown; }
    QSize GetVideoSize() const override { return {}; }
    QString CurrentVideoFile() const override { return {}; }
    void SetVideoPosition(double s) override { calls.push_back("position " + std::to_string(int(s * 1000))); }
};

class FakePanel : public ILecturePanel {
public:
    void ShowLectureInfo(const LectureState&) override {}
    void ResetLectureInfo() override {}
    void SetContents(const std::vector<ContentsEntry>&) override {}
    void SetPanelImage(const QString&) override {}
    void SelectContentsEntry(int page) override { contents.push_back(page); }
    void ShowPanelBar() override {}
    std::vector<int> contents;
};

class FakeView : public IDisplayView {
public:
    std::vector<std::pair<int, int>> scrolled;
    int repaints = 0, invalidates = 0;
    void RepaintNow() override { ++repaints; }
    void Invalidate() override { ++invalidates; }
    void InvalidateRows(int page, const std::vector<int>& rows) override {
        invalidatedRows.emplace_back(page, rows);
    }
    std::vector<std::pair<int, std::vector<int>>> invalidatedRows;
    void UpdateScrollSizes() override {}
    void RecalcZoom() override {}
    void SetZoomMode(int) override {}
    int ZoomMode() const override { return 0; }
    int ZoomPercent() const override { return 100; }
    void ResetZoom() override {}
    void Print() override {}
    void PrintPreview() override {}
    void ScrollToObject(int p, int r) override { scrolled.emplace_back(p, r); }
    void StopPageMedia(int) override {}
};

// The page bar and the position slider.
class FakeSelector : public IPageBar, public IPositionBar {
public:
    int tabs = 0, page = -1, slider = 0, length = 0;
    std::vector<int> shown;  // every page it was told to show
    void SetPageCount(int n) override { tabs = n; }
    void ShowPage(int p) override {
        page = p;
        shown.push_back(p);
    }
    void HidePages() override {}
    int SliderPosition() const override { return slider; }
    void SetPosition(int ms) override { slider = length > 0 ? std::min(ms, length) : ms; }
    void SetLength(int ms) override {
        length = ms;
        slider = 0;
    }
};

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        selector.length = 600000;
        engine.SetTrace([this](const QString& e, const QJsonObject& f) {
            if (e == "fire" || e == "pass")
                fired.push_back({e.toStdString(), f["page"].toInt(), f["row"].toInt()});
            if (e == "hold")
                holds.push_back(QString("%1 %2 %3")
                                    .arg(f["kind"].toString())
                                    .arg(f["page"].toInt())
                                    .arg(f["row"].toInt()));
            if (e == "release") holds.push_back(f["kind"].toString() + " by " + f["by"].toString());
            if (e == "page") pagesFlipped.push_back(f["page"].toInt());
        });
    }
    void Open(int mode = 0) {
        CPlaybackEngine::Track t;
        t.mediaMode = mode;
        t.soundReady = mode == 0;
        t.mediaReady = mode == 1;
        t.soundFilePath = "/l/lecture.qva";
        t.mediaPath = "/l/lecture.asx";
        engine.SetTrack(t);
        OpenPages();
    }
    // The page bar gets the document's pages, as the open sequence gives them.
    void OpenPages() {
        engine.SetPageCount(doc.PageCount());
        engine.SetLectureOpen(true);
    }
    void Report(int ms) { engine.HandleMessage(WM_SOUND_POSITION, static_cast<WPARAM>(ms), 0); }
    std::vector<int> FiredRows() const {
        std::vector<int> rows;
        for (const auto& f : fired)
            if (f.what == "fire") rows.push_back(f.row);
        return rows;
    }

    struct Fired {
        std::string what;
        int page, row;
    };
    FakeDocument doc;
    FakeSpeech speech;
    FakeVideo video;
    FakePanel panel;
    FakeView view;
    FakeSelector selector;
    CPlaybackEngine engine{{&doc, &speech, &video, &panel, &view, &selector, &selector, nullptr}};
    std::vector<Fired> fired;
    std::vector<int> pagesFlipped;
    QStringList holds;  // "kind page row" for each hold, "kind by what" for each release
    UiScript ui;
};

TEST_F(Engine, RowsFireAtTheFirstReportAtOrAfterTheirTimeInTableOrder) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page},
                  {"00:00:01.0"},
                  {"00:00:01.0"},
                  {"00:00:02.5", false},  // unchecked: never fires
                  {"00:00:02.5"},
                  {"00:00:10.0"}}};
    Open();
    engine.Play();
    // The order of a start: rate, init, open, then play from the slider, which stands at 0.
    EXPECT_EQ(speech.calls, (std::vector<std::string>{"rate 1", "init", "open /l/lecture.qva", "from 0"}));
    Report(900);
    EXPECT_TRUE(FiredRows().empty());
    Report(1000);
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2}));
    // Only the rows that fell due are repainted; the unchecked row is not drawn.
    using Rows = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(view.invalidatedRows, (Rows{{0, {1, 2}}}));
    Report(2400);
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(view.invalidatedRows.size(), 1u);
    Report(2500);
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(view.invalidatedRows, (Rows{{0, {1, 2}}, {0, {4}}}));
    Report(9900);
    EXPECT_EQ(FiredRows().size(), 3u);
    Report(10000);
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(view.scrolled.back(), std::make_pair(0, 5));
}

TEST_F(Engine, SpeedChangesRestartTheRunningTrackAndLeaveTheClockInTrackTime) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}, {"00:00:03.0"}}};
    std::vector<double> traced;
    // Replaces the fixture's trace, so this callback has to add to fired itself for FiredRows to
    // work.
    engine.SetTrace([&](const QString& e, const QJsonObject& f) {
        if (e == "speed") traced.push_back(f["rate"].toDouble());
        if (e == "fire") fired.push_back({"fire", f["page"].toInt(), f["row"].toInt()});
    });
    Open();
    engine.Play();
    Report(1200);
    EXPECT_EQ(FiredRows(), std::vector<int>{1});
    speech.calls.clear();
    // Rounded to the step; the running track goes on from the last report at the new speed.
    engine.SetSpeed(1.6);
    EXPECT_EQ(engine.speed(), 1.5);
    EXPECT_EQ(speech.calls, (std::vector<std::string>{"speed 1.5", "from 1200"}));
    engine.SetSpeed(1.5);  // no change: nothing restarts, nothing traced
    EXPECT_EQ(speech.calls.size(), 2u);
    // Reports stay track time: row 2 fires at 3.0 s whatever the speed.
    Report(2900);
    EXPECT_EQ(FiredRows(), std::vector<int>{1});
    Report(3000);
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2}));

    // Paused, the speed is only taken; Play picks it up.
    engine.Pause();
    speech.calls.clear();
    // Values outside the range are brought to its ends: 9.0 becomes 2 and 0.1 becomes 0.5. As the
    // track is paused, no "from" follows the speed.
    engine.SetSpeed(9.0);
    EXPECT_EQ(speech.calls, std::vector<std::string>{"speed 2"});
    engine.SetSpeed(0.1);
    EXPECT_EQ(engine.speed(), 0.5);
    EXPECT_EQ(traced, (std::vector<double>{1.5, 2.0, 0.5}));
    // The panel's player (media mode 1, video rows) is given every new speed as its rate.
    std::vector<std::string> rates;
    for (const std::string& c : video.calls)
        if (c.rfind("rate ", 0) == 0) rates.push_back(c);
    EXPECT_EQ(rates, (std::vector<std::string>{"rate 1.5", "rate 2", "rate 0.5"}));
}

TEST_F(Engine, PageFlipsAtItsStartTimeAtMostOnePerReport) {
    // Pages 2 and 3 both start at 5.0 s. If one report could flip more than once, the report at
    // 5000 would run past page 2 and its row would not get its turn.
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}},
                 {{"00:00:05.0", true, ObjectKind::Page}, {"00:00:05.0"}},
                 {{"00:00:05.0", true, ObjectKind::Page}, {"00:00:06.0"}}};
    Open();
    engine.Play();
    Report(4900);
    EXPECT_EQ(selector.page, 0);
    Report(5000);
    EXPECT_EQ(selector.page, 1);  // the flip ends the step: page 2's rows wait for the next report
    EXPECT_EQ(pagesFlipped, std::vector<int>{2});
    Report(5100);
    // Row 1 of page 2 fires, then page 3 (also due) flips in the same report.
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired.back().page, 2);
    EXPECT_EQ(selector.page, 2);
    Report(6000);
    EXPECT_EQ(fired.back().page, 3);
    EXPECT_EQ(selector.page, 2);  // the last page only waits
    EXPECT_TRUE(engine.flags().playing);
}

TEST_F(Engine, StopThenPlayRestartsAtTheSliderAndFiresDueRowsAgain) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:03.0"}, {"00:00:12.0"}, {"00:00:20.0"}}};
    Open();
    engine.Play();
    // Plays the clock in steps of a tenth of a second up to 12.3 s, which brings rows 1 (3.0 s)
    // and 2 (12.0 s) due but not row 3 (20.0 s).
    for (int ms = 0; ms <= 12300; ms += 100) Report(ms);
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2}));
    engine.Stop();
    EXPECT_FALSE(engine.flags().playing);
    // Stop sends the walk back to the first row after the Page row, which is why rows that have
    // already fired fire again after the next Play.
    EXPECT_EQ(engine.nextRow(), 1);
    selector.slider = 12345;  // the slider stays where the last report put it, or where the user left it
    speech.calls.clear();
    engine.Play();
    // The slider value is cut down to whole tenths: 12345 becomes 12300. Position and track start
    // from that same number.
    EXPECT_EQ(speech.calls.back(), "from 12300");
    EXPECT_EQ(engine.position(), 12300);
    Report(12300);
    // At 12300 rows 1 and 2 are both due once more, so the walk catches up with them in one
    // report; row 3 still waits.
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(Engine, EndOfTrackStopsTheWalkAndKeepsThePosition) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:00.5"}}};
    Open();
    engine.Play();
    Report(4900);
    // The end message carries 5000, yet the position stays at the last report, 4900: the end stops
    // the walk but does not count as a report.
    engine.HandleMessage(WM_SOUND_END, 5000, 0);
    EXPECT_FALSE(engine.flags().playing);
    EXPECT_EQ(engine.position(), 4900);
    EXPECT_EQ(engine.nextRow(), 1);
    Report(5000);  // reports after the end are not taken
    EXPECT_EQ(engine.position(), 4900);
}

TEST_F(Engine, WithoutATrackPlayPauseAndStopDoNothingButPagesStillChange) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}}, {{"00:00:30.0", true, ObjectKind::Page}}};
    OpenPages();  // no sound file: not ready
    engine.Play();
    engine.Pause();
    engine.Stop();
    EXPECT_TRUE(speech.calls.empty());
    EXPECT_FALSE(engine.flags().playing);
    engine.NextPage();
    EXPECT_EQ(selector.page, 1);
    EXPECT_EQ(selector.slider, 30000);
    EXPECT_EQ(panel.contents, std::vector<int>{2});
    EXPECT_FALSE(engine.State(LectureCommand::Play).checked.value());
    EXPECT_FALSE(engine.State(LectureCommand::Pause).checked.has_value());
}

TEST_F(Engine, ReportsAreIgnoredWhileHeldAndContinueResumesThroughPlay) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}, {"00:00:02.0"}}};
    Open();
    engine.Play();
    Report(1000);
    engine.SuspendForLink();
    EXPECT_TRUE(engine.flags().linkSuspended);
    // The track is closed, not just paused, so going on needs the whole start again, and Continue
    // gets that by going through Play.
    EXPECT_EQ(speech.calls.back(), "close");
    Report(2000);
    EXPECT_EQ(FiredRows(), std::vector<int>{1});
    EXPECT_TRUE(engine.State(LectureCommand::Continue).enabled);
    selector.slider = 1000;
    engine.Continue();
    EXPECT_FALSE(engine.flags().linkSuspended);
    EXPECT_EQ(speech.calls.back(), "from 1000");
    Report(2000);
    // Row 1 does not fire a second time: unlike Stop, a suspension leaves the walk where it was.
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2}));

    engine.Pause();
    EXPECT_TRUE(engine.flags().paused);
    Report(2100);
    // The report at 2100 came while paused and changed nothing; the position is still that of the
    // report before the pause.
    EXPECT_EQ(engine.position(), 2000);
    engine.Pause();  // toggles back through Play
    EXPECT_FALSE(engine.flags().paused);
    EXPECT_TRUE(engine.flags().playing);
}

TEST_F(Engine, FailedPlayInitShowsTheMessageAndStaysStopped) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}}};
    Open();
    speech.initOk = false;
    engine.Play();
    // playing must be off after the failed start, or the commands would act as if a track were
    // running.
    EXPECT_FALSE(engine.flags().playing);
    EXPECT_EQ(ui.messageTexts(), QStringList{"음악카드 재생 초기화 실패 - QVAPlayInit() error"});
}

TEST_F(Engine, ReleasingTheSliderWhileStoppedSelectsThePageOfThatTime) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}},
                 {{"00:01:00.0", true, ObjectKind::Page}},
                 {{"00:01:05.4", true, ObjectKind::Page}}};
    Open();
    // Cut down to tenths, 65370 becomes 65300, which is before page 3 begins at 65400, so page 2
    // (index 1) is chosen. Rounding up would choose page 3.
    selector.slider = 65370;  // 1:05.37
    engine.OnSlider(SliderCode::ThumbTrack);
    EXPECT_EQ(selector.slider, 65300);
    EXPECT_EQ(selector.page, 0);  // only the end of the drag selects a page
    engine.OnSlider(SliderCode::EndTrack);
    EXPECT_EQ(selector.page, 1);
    selector.slider = 65400;
    engine.OnSlider(SliderCode::LineStep);  // ignored
    // 65400 is the exact start of page 3, but a line step is not a release, so the slider is left
    // as it was.
    EXPECT_EQ(selector.slider, 65400);

    // While playing the slider is not handled.
    engine.Play();
    selector.slider = 100;
    engine.OnSlider(SliderCode::EndTrack);
    EXPECT_EQ(selector.slider, 100);
}

// However the lecture is moved to another time, the contents follow the page it lands on: the
// slider released while standing (the seek keys pause around it), a start from where the slider
// stands (a resume), the same in a lecture recorded as video. A seek within the page tells nothing.
TEST_F(Engine, SeeksToAnotherPageMoveTheContentsSelection) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}},
                 {{"00:00:10.0", true, ObjectKind::Page}},
                 {{"00:00:20.0", true, ObjectKind::Page}}};
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "speech" : "video");
        Open(mode);
        panel.contents.clear();
        const auto release = [&](int ms) {
            selector.slider = ms;
            engine.OnSlider(SliderCode::ThumbTrack);
            engine.OnSlider(SliderCode::EndTrack);
        };
        release(25000);
        EXPECT_EQ(panel.contents, std::vector<int>{3});
        release(21000);  // the same page
        EXPECT_EQ(panel.contents, std::vector<int>{3});
        release(12000);
        EXPECT_EQ(panel.contents, (std::vector<int>{3, 2}));

        // Playing: a seek pauses around the release, as the seek keys do.
        engine.Play();
        EXPECT_EQ(panel.contents, (std::vector<int>{3, 2}));
        engine.Pause();
        release(3000);
        engine.Pause();
        EXPECT_EQ(panel.contents, (std::vector<int>{3, 2, 1}));

        // A resume: stopped, the slider put at the kept point, then Play from there.
        engine.Stop();
        selector.slider = 22000;
        engine.Play();
        EXPECT_EQ(engine.currentPage(), 2);
        EXPECT_EQ(panel.contents, (std::vector<int>{3, 2, 1, 3}));
        engine.Stop();
    }
}

TEST_F(Engine, UserPageJumpWhilePlayingRestartsAtThePageStart) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}},
                 {{"00:00:40.0", true, ObjectKind::Page}, {"00:00:40.0"}}};
    Open();
    engine.Play();
    Report(1000);
    speech.calls.clear();
    engine.GoToPage(1);
    EXPECT_EQ(pagesFlipped, std::vector<int>{2});
    EXPECT_TRUE(engine.flags().playing);
    EXPECT_EQ(speech.calls.back(), "from 40000");
    Report(40000);
    EXPECT_EQ(fired.back().page, 2);
}

// A report the track posted before a jump and that comes after it belongs to the play before: it
// neither moves the slider back nor turns the page back. The play's own reports count.
TEST_F(Engine, AReportOfThePlayBeforeAJumpIsNotTaken) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}},
                 {{"00:00:40.0", true, ObjectKind::Page}, {"00:00:41.0"}}};
    Open();
    engine.Play();
    const unsigned before = speech.plays;
    engine.HandleMessage(WM_SOUND_POSITION, 1100, LPARAM(before));
    EXPECT_EQ(engine.position(), 1100);
    engine.GoToPage(1);
    ASSERT_NE(speech.plays, before);
    engine.HandleMessage(WM_SOUND_POSITION, 1200, LPARAM(before));
    EXPECT_EQ(engine.currentPage(), 1);
    EXPECT_EQ(engine.position(), 40000);
    EXPECT_EQ(selector.slider, 40000);
    engine.HandleMessage(WM_SOUND_POSITION, 41100, LPARAM(speech.plays));
    EXPECT_EQ(engine.position(), 41100);
    EXPECT_EQ(fired.back().page, 2);
    EXPECT_EQ(fired.back().row, 1);
}

// Whoever asks for a page (a tab, Previous or Next, the contents, a page link) or the walk turns
// it, the engine is told once and tells the page bar and the contents once each.
TEST_F(Engine, EveryPageChangeTellsThePageBarAndTheContentsOnce) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}},
                 {{"00:00:10.0", true, ObjectKind::Page}},
                 {{"00:00:20.0", true, ObjectKind::Page}}};
    Open();
    EXPECT_EQ(selector.tabs, 3);
    EXPECT_EQ(engine.currentPage(), 0);
    struct Row {
        const char* what;
        std::function<void()> ask;
        int page;      // 0-based, afterwards
        int sliderMs;  // the slider at the page's start
    };
    const Row rows[] = {
        {"a tab", [&] { engine.GoToPage(2); }, 2, 20000},
        {"Previous", [&] { engine.PreviousPage(); }, 1, 10000},
        {"Next", [&] { engine.NextPage(); }, 2, 20000},
        {"Next on the last page", [&] { engine.NextPage(); }, 2, 20000},
        {"a page beyond the last", [&] { engine.GoToPage(40); }, 2, 20000},
        {"a page before the first", [&] { engine.GoToPage(-3); }, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        selector.shown.clear();
        panel.contents.clear();
        pagesFlipped.clear();
        selector.slider = 12345;
        row.ask();
        EXPECT_EQ(engine.currentPage(), row.page);
        EXPECT_EQ(selector.shown, std::vector<int>{row.page});
        EXPECT_EQ(panel.contents, std::vector<int>{row.page + 1});
        EXPECT_EQ(pagesFlipped, std::vector<int>{row.page + 1});  // traced as the student's
        EXPECT_EQ(selector.slider, row.sliderMs);                 // the same page again goes to its start too
    }

    // The walk's own turn, while playing.
    engine.Play();
    selector.shown.clear();
    panel.contents.clear();
    Report(10000);
    EXPECT_EQ(engine.currentPage(), 1);
    EXPECT_EQ(selector.shown, std::vector<int>{1});
    EXPECT_EQ(panel.contents, std::vector<int>{2});
}

// The command states are made of the flags, the lecture, its track and the page: the observer hears
// of every change of them, and not of the position reports in between.
TEST_F(Engine, StateObserverHearsOfChangesButNotOfReports) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}},
                 {{"00:00:03.0", true, ObjectKind::Page}}};
    int told = 0;
    engine.SetStateChanged([&] { ++told; });
    Open();
    EXPECT_GE(told, 1);
    auto after = [&](const std::function<void()>& step) {
        told = 0;
        step();
        return told;
    };
    EXPECT_EQ(after([&] { engine.Play(); }), 1);
    EXPECT_EQ(after([&] {
                  for (int ms = 100; ms < 3000; ms += 100) Report(ms);
              }),
              0);
    EXPECT_EQ(after([&] { Report(3000); }), 1);  // the walk turned the page
    EXPECT_EQ(after([&] { engine.Pause(); }), 1);
    EXPECT_EQ(after([&] { Report(3100); }), 0);  // held: nothing changes
    EXPECT_EQ(after([&] { engine.Pause(); }), 1);
    EXPECT_EQ(after([&] { engine.SuspendForLink(); }), 1);
    EXPECT_EQ(after([&] { engine.ResumeAfterLink(); }), 1);
    EXPECT_EQ(after([&] { engine.HandleMessage(WM_SOUND_END, 60000, 0); }), 1);
    EXPECT_EQ(after([&] { engine.Stop(); }), 0);  // already stopped
}

TEST_F(Engine, ActiveRowsArePassedOverUntilTheirFiringExists) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page},
                  {"00:00:01.0", true, ObjectKind::Quiz},
                  {"00:00:01.0", true, ObjectKind::Web},
                  {"00:00:01.0", true, ObjectKind::Video},
                  {"00:00:01.0", true, ObjectKind::Image}}};
    Open();
    engine.Play();
    Report(1000);
    // All four rows fall due in the same report. With no active objects installed, the quiz, web
    // and video rows are passed without a hold, and so the image after them still fires at once.
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].what, "pass");
    EXPECT_EQ(fired[1].what, "pass");
    EXPECT_EQ(fired[2].what, "pass");
    EXPECT_EQ(fired[3].what, "fire");
    EXPECT_TRUE(engine.flags().playing);
}

// The active rows' firing as it uses the engine: each kind takes its hold, and reports are ignored
// until the hold is released through the engine.
class HoldingObjects : public IActiveObjects {
public:
    // Must be set before Fire runs, since each hold is taken through this pointer.
    CPlaybackEngine* engine = nullptr;
    std::vector<std::string> calls;
    // Runs while the quiz "dialog" is open; the default answers it and resumes.
    std::function<void()> whileQuizShows;
    bool Fire(int page, int row, ObjectKind kind) override {
        switch (kind) {
            case ObjectKind::Quiz:
                engine->HoldForQuiz(page, row);
                // An empty function releases the quiz at once. A function that does nothing keeps
                // the hold after Fire returns, and the case then has to release it.
                if (whileQuizShows) {
                    whileQuizShows();
                } else {
                    engine->ReleaseQuizHold();
                }
                break;
            case ObjectKind::Flash:
                engine->HoldForFlash(page, row);
                break;
            case ObjectKind::Web:
                // HoldForWeb returns false when a web row already holds the lecture. No second
                // hold is taken then; the browser on show is just given the new page.
                if (!engine->HoldForWeb(page, row)) calls.push_back("replace browser");
                break;
            case ObjectKind::Video:
                // BeginVideoStart and EndVideoStart form a pair around the opening: the speech
                // track is closed after the first and started again by the second. The busy flag
                // is read between them.
                engine->BeginVideoStart(page, row);
                calls.push_back(engine->flags().busy ? "video opens, busy" : "video opens");
                engine->EndVideoStart();
                break;
            default:
                // Kinds that take no hold are reported as not handled.
                return false;
        }
        return true;
    }
    void DestroyFlashWindow() override { calls.push_back("destroy flash"); }
    void DestroyActiveWebBrowser() override { calls.push_back("destroy browser"); }
    void CloseActiveWindows() override { calls.push_back("close windows"); }
};

TEST_F(Engine, ActiveRowsHoldTheLectureUntilTheirRelease) {
    HoldingObjects objects;
    objects.engine = &engine;
    // What the status bar is told, and what it said while the quiz dialog was open.
    QStringList hints, hintsWhileQuiz;
    engine.SetHoldHintChanged([&](const QString& hint) { hints << hint; });
    objects.whileQuizShows = [&] { hintsWhileQuiz = hints; };  // the dialog stays open: the case releases it
    engine.SetActiveObjects(&objects);
    struct Case {
        ObjectKind kind;
        std::function<void()> release;
        std::vector<std::string> objectCalls;
        QStringList trace;
        const char* hint;  // a word of the hint
    };
    const Case cases[] = {
        {ObjectKind::Quiz,
         [&] { EXPECT_TRUE(engine.ReleaseQuizHold()); },
         {},
         {"quiz 1 1", "quiz by answer"},
         "퀴즈"},
        {ObjectKind::Flash,
         [&] { engine.HandleMessage(WM_REPLAY, 0, 0); },
         {"destroy flash"},
         {"flash 1 1", "flash by replay"},
         "동영상"},
        {ObjectKind::Web,
         [&] { engine.Continue(); },
         {"replace browser", "destroy browser"},
         {"web 1 1", "web by continue"},
         "Ctrl+Space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        objects.calls.clear();
        fired.clear();
        holds.clear();
        doc.pages = {{{"00:00:00.0", true, ObjectKind::Page},
                      {"00:00:01.0", true, c.kind},
                      {"00:00:01.0", true, c.kind == ObjectKind::Web ? ObjectKind::Web : ObjectKind::Rect},
                      {"00:00:02.0"}}};
        Open();
        engine.Stop();
        selector.slider = 0;
        engine.Play();
        speech.calls.clear();
        hints.clear();
        Report(1000);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_TRUE(hints[0].contains(QString::fromUtf8(c.hint))) << hints[0].toStdString();
        EXPECT_EQ(engine.HoldHint(), hints[0]);
        if (c.kind == ObjectKind::Quiz) {
            EXPECT_EQ(hintsWhileQuiz, hints);  // told before the dialog shows
        }
        // Held once, even by a second web row.
        EXPECT_EQ(speech.calls, (std::vector<std::string>{"pause", "close"}));
        Report(2000);
        EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2}));
        EXPECT_TRUE(engine.State(LectureCommand::Play).checked.value());
        selector.slider = 1000;
        c.release();
        EXPECT_EQ(objects.calls, c.objectCalls);
        EXPECT_EQ(holds, c.trace);
        EXPECT_EQ(hints.size(), 2u);
        EXPECT_EQ(hints.value(1), QString());
        EXPECT_EQ(speech.calls.back(), "from 1000");
        Report(2000);
        EXPECT_EQ(FiredRows(), (std::vector<int>{1, 2, 3}));
    }

    // A video object pauses the speech track while it opens, then both go on together.
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0", true, ObjectKind::Video}}};
    objects.calls.clear();
    engine.Stop();
    engine.Play();
    speech.calls.clear();
    Report(1000);
    EXPECT_EQ(objects.calls, std::vector<std::string>{"video opens, busy"});
    EXPECT_EQ(speech.calls, (std::vector<std::string>{"pause", "close", "rate 1", "init",
                                                      "open /l/lecture.qva", "from 1000"}));
    EXPECT_FALSE(engine.flags().videoObjectPlaying);
    EXPECT_FALSE(engine.flags().busy);
}

// Every command that ends a Flash or web hold ends it once, destroys its window, and says so.
TEST_F(Engine, WindowHoldsEndByEachOfTheirCommands) {
    HoldingObjects objects;
    objects.engine = &engine;
    engine.SetActiveObjects(&objects);
    struct Case {
        ObjectKind kind;
        const char* by;
        std::function<void()> command;
        bool playingAfter;
    };
    // Pause during a window hold ends the hold and plays on, so its playingAfter is true; of these
    // commands, stop alone leaves the lecture stopped.
    const Case cases[] = {
        {ObjectKind::Flash, "play", [&] { engine.Play(); }, true},
        {ObjectKind::Flash, "stop", [&] { engine.Stop(); }, false},
        {ObjectKind::Flash, "pause", [&] { engine.Pause(); }, true},
        {ObjectKind::Flash, "replay", [&] { engine.HandleMessage(WM_REPLAY, 0, 0); }, true},
        {ObjectKind::Web, "play", [&] { engine.Play(); }, true},
        {ObjectKind::Web, "stop", [&] { engine.Stop(); }, false},
        {ObjectKind::Web, "pause", [&] { engine.Pause(); }, true},
        {ObjectKind::Web, "continue", [&] { engine.Continue(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0", true, c.kind}}};
        Open();
        engine.Stop();
        selector.slider = 0;
        engine.Play();
        // This report fires the Flash or web row, so its window holds the lecture when the command
        // runs. The lists are cleared after it to leave only what the command does.
        Report(1000);
        holds.clear();
        objects.calls.clear();
        c.command();
        const QString kind = c.kind == ObjectKind::Flash ? "flash" : "web";
        EXPECT_EQ(holds, QStringList{kind + " by " + c.by});
        EXPECT_EQ(objects.calls, std::vector<std::string>{c.kind == ObjectKind::Flash ? "destroy flash"
                                                                                      : "destroy browser"});
        EXPECT_FALSE(engine.flags().flashShowing || engine.flags().webObjectActive);
        EXPECT_EQ(engine.flags().playing, c.playingAfter);
        // Once released, the same command does not release again.
        holds.clear();
        // Replay and continue are the ones given twice. With no hold left, play, stop and pause
        // would act on the playback itself: a second pause, for instance, would really pause it.
        if (std::string(c.by) == "replay" || std::string(c.by) == "continue") {
            c.command();
            EXPECT_TRUE(holds.isEmpty());
        }
    }
}

TEST_F(Engine, QuizReleaseThatCannotRestartTheTrackResetsTheWalk) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0"}}};
    Open();
    engine.Play();
    Report(1000);
    // Takes the hold directly, with no active objects involved; page and row are indexes here, so
    // this is page 1, row 1.
    engine.HoldForQuiz(0, 1);
    speech.initOk = false;
    EXPECT_FALSE(engine.ReleaseQuizHold());
    EXPECT_EQ(ui.messageTexts(), QStringList{"음악카드 재생 초기화 실패 - QVAPlayInit() error"});
    // Row 1 had already fired at 1000, so the walk stood after it; the failed restart sends it
    // back to 1. The quiz hold ends all the same.
    EXPECT_EQ(engine.nextRow(), 1);
    EXPECT_FALSE(engine.flags().quizShowing);
}

// A quiz whose track cannot restart after its dialog resets the walk: that ends the step, so the
// quiz (row 1 again) does not show again at once, and the rows after it wait. After Stop and Play
// the due quiz fires again.
TEST_F(Engine, QuizWhoseTrackCannotRestartEndsTheStepAndFiresAgainAfterStopAndPlay) {
    HoldingObjects objects;
    objects.engine = &engine;
    int shown = 0;
    objects.whileQuizShows = [&] {
        ++shown;
        EXPECT_FALSE(engine.ReleaseQuizHold());
    };
    engine.SetActiveObjects(&objects);
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page},
                  {"00:00:01.0", true, ObjectKind::Quiz},
                  {"00:00:01.0", true, ObjectKind::Rect}}};
    Open();
    engine.Play();
    speech.initOk = false;
    Report(1000);
    EXPECT_EQ(shown, 1);
    // Row 2 is due at the same time but does not fire, because the reset during the quiz ended the
    // step.
    EXPECT_EQ(FiredRows(), std::vector<int>{1});
    EXPECT_EQ(engine.nextRow(), 1);
    EXPECT_EQ(ui.messageTexts(), QStringList{"음악카드 재생 초기화 실패 - QVAPlayInit() error"});
    EXPECT_TRUE(engine.flags().playing);  // playing, with no track, until Stop

    speech.initOk = true;
    objects.whileQuizShows = [&] {
        ++shown;
        EXPECT_TRUE(engine.ReleaseQuizHold());
    };
    engine.Stop();
    selector.slider = 1000;
    engine.Play();
    Report(1000);
    EXPECT_EQ(shown, 2);
    // The first 1 is from the failed run. After Stop and Play at 1000 the quiz fires again, and as
    // the track now restarts, row 2 follows in the same step.
    EXPECT_EQ(FiredRows(), (std::vector<int>{1, 1, 2}));
}

// Closing the lecture ends the active rows' windows first, while a quiz may still be open.
TEST_F(Engine, ClosingEndsTheActiveWindowsBeforeStopping) {
    HoldingObjects objects;
    objects.engine = &engine;
    engine.SetActiveObjects(&objects);
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:01.0", true, ObjectKind::Flash}}};
    Open();
    engine.Play();
    Report(1000);
    objects.calls.clear();
    engine.StopForClose();
    // The windows are closed before the Flash hold is ended; the list shows the order of the two
    // calls.
    EXPECT_EQ(objects.calls, (std::vector<std::string>{"close windows", "destroy flash"}));
    EXPECT_FALSE(engine.flags().playing);
}

TEST_F(Engine, MediaModeOneFollowsThePanelVideo) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:02.0"}}};
    Open(1);
    selector.slider = 3000;
    engine.Play();
    // The notification is set up before the video opens, so that ticks can arrive from the start.
    // The logged numbers are the message, the period and the post flag. The sound track has no
    // part in this mode.
    EXPECT_EQ(video.calls, (std::vector<std::string>{"notify 2026 100 1", "open /l/lecture.asx"}));
    // The slider's 3000 cannot be applied on opening; it stays pending until a tick comes in, and
    // that tick performs the seek.
    EXPECT_TRUE(engine.flags().seekPending);
    video.duration = 60000;
    video.position = 0;
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);  // first tick: seek to the start position
    EXPECT_EQ(video.calls.back(), "seek 3000");
    // The slider's length comes from the video's own duration, read on the tick.
    EXPECT_EQ(selector.length, 60000);
    video.position = 3100;
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);
    EXPECT_EQ(FiredRows(), std::vector<int>{1});
    video.position = 60000;  // the end: duration equals position
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);
    EXPECT_FALSE(engine.flags().playing);
    EXPECT_FALSE(video.shown);
}

TEST_F(Engine, AStreamOfUnknownLengthIsNoEndUntilThePanelClosesIt) {
    doc.pages = {{{"00:00:00.0", true, ObjectKind::Page}, {"00:00:02.0"}}};
    Open(1);
    engine.Play();
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);  // the seek of the start
    video.duration = 0;                         // a live stream: no length, position 0 at first
    video.position = 0;
    // Position and duration are both 0 and so equal, which in the case above means the end. With
    // no known length the comparison says nothing as long as the video is shown.
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);
    EXPECT_TRUE(engine.flags().playing);
    video.position = 2500;
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);
    EXPECT_EQ(FiredRows(), std::vector<int>{1});
    // The panel closed its video (its end, or a failed stream): both read 0 now.
    video.shown = false;
    video.position = 0;
    engine.HandleMessage(WM_MEDIA_TICK, 0, 0);
    EXPECT_FALSE(engine.flags().playing);
}

TEST(EngineParseTime, Table) {
    // Hours, minutes, seconds and an optional tenth: "01:02:05.7" is 3600 + 120 + 5.7 s = 3725700
    // ms. Text that is not a time gives 0, so a row with such a time counts as due from the
    // beginning.
    const std::pair<const char*, int> table[] = {{"00:00:00.0", 0},       {"00:01:05.3", 65300},
                                                 {"01:02:05.7", 3725700}, {"00:00:10.0", 10000},
                                                 {"garbage", 0},          {"00:00:07", 7000}};
    for (auto [text, ms] : table) EXPECT_EQ(CPlaybackEngine::ParseTime(text), ms) << text;
}

}  // namespace
}  // namespace halvio
