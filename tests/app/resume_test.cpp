// Resuming in the whole player, in this process: where a lecture stopped is remembered, offered
// when it opens again, and going back there seeks as the slider does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <memory>

#include "app_test_util.h"
#include "audio_fixtures.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "player/app/command_ids.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/registration.h"
#include "player/app/resume_store.h"
#include "player/app/start_options.h"
#include "player/display/qv_display_form_view.h"
#include "player/panels/lecture_info_dlg.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

// Row times are lecture times, not offsets from the page's start: the page from 4 s has its rows
// at 4.5, 6.0 and 7.5 s.
QJsonObject Rect(const char* time) {
    return {{"time", time}, {"kind", 5}, {"rect", QJsonArray{10, 10, 60, 40}}};
}

// Each test builds its own lecture and keeps registry, settings and state in its own temporary
// directory, so nothing one test remembers reaches the next. The player itself is made by Start,
// which lets a test fill the resume store first.
class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests close the main window and go on waiting for events; Qt would otherwise ask the
        // application to quit when its last window closes.
        QApplication::setQuitOnLastWindowClosed(false);
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
        // Three pages from 0, 4 and 8 s, with rows along the 12 s track.
        test::WriteFile(dir_.filePath("speech.wav"),
                        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                       {"data", test::Samples(test::SynthSpeech(12000))}}));
        // The lecture's description counts pages from 1, while the tool bar and the resume store
        // count from 0. The entry "둘째" with page 2 therefore goes with CurrentPage() == 1.
        const QJsonObject lecture{
            {"folder", "이어 보는 강의"},
            {"speech", QJsonObject{{"wav", "speech.wav"}}},
            {"contents", QJsonArray{QJsonObject{{"text", "첫째"}, {"page", 1}},
                                    QJsonObject{{"text", "둘째"}, {"page", 2}},
                                    QJsonObject{{"text", "셋째"}, {"page", 3}}}},
            {"pages",
             QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{Rect("00:00:01.0")}}},
                        QJsonObject{
                            {"start", "00:00:04.0"},
                            {"rows", QJsonArray{Rect("00:00:04.5"), Rect("00:00:06.0"), Rect("00:00:07.5")}}},
                        QJsonObject{{"start", "00:00:08.0"}, {"rows", QJsonArray{Rect("00:00:09.0")}}}}}};
        test::WriteFile(dir_.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        archive_ = dir_.filePath("resume.KOB");
        const test::ToolRun build =
            test::RunTool("halvio", {"build", dir_.filePath("lecture.json"), archive_});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
    }
    // Also runs when SetUp or a test stopped early, so app_ may still be null. The window is
    // closed while its application object still exists.
    void TearDown() override {
        if (app_) app_->mainFrame()->close();
        app_.reset();
    }

    // Opens the archive and returns once playback has reported its first position. An empty mode
    // writes no settings file and so leaves the player at its default; otherwise the mode becomes
    // the resume setting. What the player is to find remembered must be in the store before this
    // call.
    void Start(const QString& mode) {
        if (!mode.isEmpty())
            test::WriteFile(dir_.filePath("settings.ini"), "[playback]\nresume=" + mode.toUtf8());
        clock_.start();
        app_ = std::make_unique<CHalvioPlayerApp>(clock_);
        StartOptions options;
        options.traceFile = trace_;
        options.fileToOpen = archive_;
        ASSERT_TRUE(app_->InitInstance(options));
        ASSERT_TRUE(WaitFor("position", 1, 30s));
    }
    // Reads the whole trace again on each call, so the result grows while the player runs and
    // earlier indexes stay valid. The empty piece after the last newline, or a line only half
    // written, parses to an empty object and matches no name.
    std::vector<QJsonObject> Events(const QString& name) const {
        std::vector<QJsonObject> out;
        for (const QByteArray& line : test::ReadFile(trace_).split('\n')) {
            const QJsonObject e = QJsonDocument::fromJson(line).object();
            if (e["event"].toString() == name) out.push_back(e);
        }
        return out;
    }
    // Counts from the start of the trace, not from the call: events already there count towards
    // the number asked for.
    bool WaitFor(const QString& name, size_t count, std::chrono::milliseconds timeout) const {
        return test::WaitUntil([&] { return Events(name).size() >= count; }, timeout);
    }
    CMainFrame* frame() const { return app_->mainFrame(); }
    // The contents entry the panel has selected.
    QString SelectedContents() const {
        // With no panel or no selection the result is an empty string, so a comparison with a
        // heading fails instead of reaching through a null pointer.
        auto* panel = frame()->panelBar()->findChild<CLectureInfoDlg*>();
        QTreeWidgetItem* item = panel ? panel->contentsTree()->currentItem() : nullptr;
        return item ? item->text(0) : QString();
    }
    // Spelled out rather than asked of CResumeStore, so the tests also check that the store lands
    // under XDG_STATE_HOME.
    QString StoreFile() const { return dir_.filePath("state/HalvioPlayer/resume.json"); }

    // Stays first: the initializers below build their paths from it, and as members are destroyed
    // in reverse order the directory outlives everything that uses it.
    QTemporaryDir dir_;
    // These variables are set while the fixture is constructed, thus before SetUp registers the
    // file type and before a default store path is asked for.
    ScopedEnv registry_{"HALVIO_REGISTRY", dir_.filePath("registry.ini")};
    ScopedEnv settings_{"HALVIO_SETTINGS", dir_.filePath("settings.ini")};
    ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath("data")};
    ScopedEnv state_{"XDG_STATE_HOME", dir_.filePath("state")};
    ScopedEnv unattended_{"HALVIO_UI_SCRIPT", "auto"};
    UiScript ui_;
    QString archive_;
    QString trace_ = dir_.filePath("t.jsonl");
    QElapsedTimer clock_;
    std::unique_ptr<CHalvioPlayerApp> app_;
};

TEST_F(ResumeTest, ResumingShowsThePageAndTheRowsDueThereAsTheSliderWould) {
    // Left on the second page, at 6.5 s, by a copy of the archive under another name.
    const QString copy = dir_.filePath("copy.KOB");
    // Remembering under the copy's key and then opening the original shows that the key does not
    // depend on the file's name.
    ASSERT_TRUE(QFile::copy(archive_, copy));
    // The values are position in ms, page counted from 0, and length in ms. 6500 lies between the
    // second page's rows at 6.0 and 7.5 s, so two rows are due there and one is still to come.
    CResumeStore(CResumeStore::DefaultFilePath()).Remember(CResumeStore::LectureKey(copy), {6500, 1, 12000});

    Start("");
    QAction* resume = frame()->commandAction(kIdResume);
    // Brings the action and the pane up to date by hand, so the checks below need not wait for the
    // event loop.
    frame()->UpdateCommandUI();
    ASSERT_TRUE(resume->isEnabled());
    EXPECT_TRUE(frame()->resumePane()->isVisible());
    // The clock text drops the part of a second: 6500 ms reads 00:00:06.
    EXPECT_EQ(frame()->resumePane()->text(), "이어 보기: 00:00:06 (Ctrl+R)");
    // With the default setting the place is only offered: the lecture still opens on its first
    // page.
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 0);

    resume->trigger();
    ASSERT_EQ(Events("resume").size(), 1u);
    EXPECT_EQ(Events("resume")[0]["position"].toInt(), 6500);
    // The trace counts pages from 1, so its page 2 is the tool bar's page 1 on the next line.
    EXPECT_EQ(Events("resume")[0]["page"].toInt(), 2);
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 1);
    EXPECT_EQ(SelectedContents(), "둘째");
    frame()->UpdateCommandUI();
    EXPECT_FALSE(resume->isEnabled());
    EXPECT_FALSE(frame()->resumePane()->isVisible());

    // Playing on from 6.5 s: the two rows of the page already due show at once, the third at its time.
    const size_t firedBefore = Events("fire").size();
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto fires = Events("fire");
            return fires.size() >= firedBefore + 3;
        },
        30s));
    const auto fires = Events("fire");
    std::vector<std::pair<int, int>> after;
    // Starts at the first row fired after the count was taken. It stops at three because the third
    // page's row may have fired as well by the time the trace is read again.
    for (size_t i = firedBefore; i < fires.size() && after.size() < 3; ++i) {
        after.emplace_back(fires[i]["page"].toInt(), fires[i]["row"].toInt());
        // A fire event carries the playing position, not the row's own time: the row of 4.5 s is
        // reported at 6500 or later.
        EXPECT_GE(fires[i]["position"].toInt(), 6500);
    }
    EXPECT_EQ(after, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}}));
    const auto plays = Events("play");
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back()["position"].toInt(), 6500);
}

TEST_F(ResumeTest, StopIsRememberedAndOfferedAtTheNextOpen) {
    Start("");
    frame()->UpdateCommandUI();
    EXPECT_FALSE(frame()->commandAction(kIdResume)->isEnabled());  // nothing remembered yet
    // 2.5 s is well inside the first page, which lasts until 4 s, so page 0 is expected below. The
    // check for an empty list comes first because back() needs an element.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !Events("position").empty() && Events("position").back()["ms"].toInt() >= 2500; }, 30s));
    frame()->commandAction(kIdStop)->trigger();
    ASSERT_EQ(Events("stop").size(), 1u);
    const int stoppedAt = Events("stop")[0]["position"].toInt();
    ASSERT_GE(stoppedAt, 2500);
    // A new store object reads the file while the player is still open, which shows that Stop
    // itself wrote the place and did not leave it to the closing of the window.
    const auto kept = CResumeStore(StoreFile()).Find(CResumeStore::LectureKey(archive_));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->positionMs, stoppedAt);
    EXPECT_EQ(kept->page, 0);
    EXPECT_EQ(kept->lengthMs, int(frame()->playbackToolBar()->length()));

    // The same window closes and opens the lecture again, so the offer has to come from opening a
    // lecture, not from starting the player.
    frame()->CloseLecture();
    ASSERT_TRUE(frame()->OpenLecture(archive_));
    frame()->UpdateCommandUI();
    EXPECT_TRUE(frame()->commandAction(kIdResume)->isEnabled());
    EXPECT_TRUE(frame()->resumePane()->text().contains(CPlaybackToolBar::ClockText(stoppedAt / 1000)));

    // Closing the window keeps where the lecture stood, once past the point on offer.
    frame()->commandAction(kIdResume)->trigger();
    // Reports from before the resume are no later than stoppedAt, so an old one cannot end this
    // wait.
    ASSERT_TRUE(
        test::WaitUntil([&] { return Events("position").back()["ms"].toInt() >= stoppedAt + 1000; }, 30s));
    frame()->close();
    const auto closed = CResumeStore(StoreFile()).Find(CResumeStore::LectureKey(archive_));
    ASSERT_TRUE(closed);
    EXPECT_GE(closed->positionMs, stoppedAt + 1000);
}

// Left, Right and Home seek as the slider does: playing on from the new point, on its page.
TEST_F(ResumeTest, SeekKeysMoveThePlayingLectureAndItsPage) {
    Start("");
    // From 1.5 s a step of 5 s lands at about 6.5 s, inside the second page (4 to 8 s), as the
    // checks after it expect.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !Events("position").empty() && Events("position").back()["ms"].toInt() >= 1500; }, 30s));
    // No report is taken between here and the key: the last one is where the lecture stands.
    const int at = Events("position").back()["ms"].toInt();
    auto lastPlay = [&] { return Events("play").back()["position"].toInt(); };

    frame()->commandAction(kIdSeekAhead)->trigger();
    // A seek lands on a whole tenth of a second, rounded down: from 1530 the step gives 6530 and
    // play starts at 6500.
    EXPECT_EQ(lastPlay(), (at + 5000) / 100 * 100);
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 1);
    EXPECT_EQ(SelectedContents(), "둘째");
    // Seeking while the lecture plays pauses it first and then plays from the new point, hence a
    // pause event that nobody asked for by name.
    EXPECT_FALSE(Events("pause").empty());

    // Goes to the start of the current page, not of the lecture: 4000 is where the second page
    // begins.
    frame()->commandAction(kIdPageStart)->trigger();
    EXPECT_EQ(lastPlay(), 4000);
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 1);

    frame()->commandAction(kIdSeekBack)->trigger();
    EXPECT_EQ(lastPlay(), 0);  // not before the start
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 0);
    EXPECT_EQ(SelectedContents(), "첫째");

    // Stopped, a seek only moves the slider and the page; Play starts there.
    frame()->commandAction(kIdStop)->trigger();
    const size_t plays = Events("play").size();
    // Read after Stop, so the sums below hold wherever Stop leaves the slider.
    const int slider = frame()->playbackToolBar()->SliderPosition();
    frame()->commandAction(kIdSeekAhead)->trigger();
    frame()->commandAction(kIdSeekAhead)->trigger();
    EXPECT_EQ(Events("play").size(), plays);
    EXPECT_EQ(frame()->playbackToolBar()->SliderPosition(), (slider + 10000) / 100 * 100);
    // With the slider at 0, two steps give 10000, past the third page's start at 8000: index 2 and
    // the entry "셋째".
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), slider + 10000 >= 8000 ? 2 : 1);
    EXPECT_EQ(SelectedContents(), slider + 10000 >= 8000 ? "셋째" : "둘째");
    frame()->commandAction(kIdPlay)->trigger();
    EXPECT_EQ(lastPlay(), (slider + 10000) / 100 * 100);

    // Space on the page pauses, and again plays on where it paused.
    auto* page = frame()->findChild<CQVDisplayFormView*>();
    ASSERT_NE(page, nullptr);
    const size_t pauses = Events("pause").size();
    QTest::keyClick(page, Qt::Key_Space);
    ASSERT_EQ(Events("pause").size(), pauses + 1);
    const int pausedAt = Events("pause").back()["position"].toInt();
    QTest::keyClick(page, Qt::Key_Space);
    // Playing on uses the same rounding as a seek: paused at 10340, it goes on from 10300.
    EXPECT_EQ(lastPlay(), pausedAt / 100 * 100);
}

TEST_F(ResumeTest, AlwaysResumesAtOnceAndNeverNeitherOffersNorRemembers) {
    // 8.2 s is on the third page (index 2), less than 4 s before the end, so the wait for the end
    // event below stays short.
    CResumeStore(CResumeStore::DefaultFilePath())
        .Remember(CResumeStore::LectureKey(archive_), {8200, 2, 12000});
    {
        SCOPED_TRACE("always");
        Start("always");
        // No action was triggered: the resume event comes from opening the lecture alone.
        ASSERT_EQ(Events("resume").size(), 1u);
        EXPECT_EQ(Events("resume")[0]["position"].toInt(), 8200);
        EXPECT_EQ(Events("resume")[0]["page"].toInt(), 3);
        EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 2);
        // Played to its end, the lecture has nothing left to resume.
        ASSERT_TRUE(WaitFor("end", 1, 30s));
        EXPECT_FALSE(CResumeStore(StoreFile()).Find(CResumeStore::LectureKey(archive_)));
        app_->mainFrame()->close();
        // Closing the window normally keeps the place, so this checks that it does not bring back
        // the entry that the end of the lecture removed.
        EXPECT_FALSE(CResumeStore(StoreFile()).Find(CResumeStore::LectureKey(archive_)));
        app_.reset();
    }
    // Both files must go before the second player starts. The store file could remain with no
    // entry in it and fail the check for its absence, and the old trace still holds the resume
    // event of the first part.
    QFile::remove(StoreFile());
    QFile::remove(trace_);
    {
        SCOPED_TRACE("never");
        Start("never");
        // Several reports and a Stop give the player the occasions at which it would otherwise
        // remember a place; with "never" not even the file may appear.
        ASSERT_TRUE(WaitFor("position", 10, 30s));
        frame()->commandAction(kIdStop)->trigger();
        frame()->UpdateCommandUI();
        EXPECT_FALSE(frame()->commandAction(kIdResume)->isEnabled());
        EXPECT_TRUE(Events("resume").empty());
        EXPECT_FALSE(QFile::exists(StoreFile()));
    }
}

}  // namespace
}  // namespace halvio
