// Notes and time stamps in the whole player, in this process: kept notes come back with their
// lecture and their stamps take it to their moment and page; Ctrl+T stamps wherever the focus is;
// the study sheet shows each stamp's page.
#include "player/app/lecture_notes_link.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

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
#include "player/app/registration.h"
#include "player/app/resume_store.h"
#include "player/app/start_options.h"
#include "player/memo/memo_stamp.h"
#include "player/memo/qv_memo_rich_view.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

// Each test runs the real application on an archive built for it in its own folder and learns what
// happened from the trace file, one JSON object per line. SetUp leaves the application unstarted,
// so that a test can put files in place, such as kept notes, before it calls Start.
class NotesLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
        test::WriteFile(dir_.filePath("speech.wav"),
                        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                       {"data", test::Samples(test::SynthSpeech(12000))}}));
        const auto rect = [](const char* time, int x) {
            return QJsonObject{{"time", time}, {"kind", 5}, {"rect", QJsonArray{x, 10, x + 50, 40}}};
        };
        // Two pages: the second starts at 4 s, so a moment such as 6 s or the stamp after the page
        // flip belongs to page 2. Both tests rest on that boundary.
        const QJsonObject lecture{
            {"folder", "노트 강의"},
            {"speech", QJsonObject{{"wav", "speech.wav"}}},
            {"contents", QJsonArray{QJsonObject{{"text", "첫 장"}, {"page", 1}},
                                    QJsonObject{{"text", "둘째 장"}, {"page", 2}}}},
            {"pages",
             QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{rect("00:00:01.0", 10)}}},
                        QJsonObject{{"start", "00:00:04.0"},
                                    {"rows", QJsonArray{rect("00:00:04.5", 10), rect("00:00:09.0", 200)}}}}}};
        test::WriteFile(dir_.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        archive_ = dir_.filePath("notes.KOB");
        const test::ToolRun build =
            test::RunTool("halvio", {"build", dir_.filePath("lecture.json"), archive_});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
    }
    // app_ is null when the set-up failed or the test never called Start. The window is closed
    // while the application object still exists, and only then is that object destroyed.
    void TearDown() override {
        if (app_) app_->mainFrame()->close();
        app_.reset();
    }
    void Start() {
        clock_.start();
        app_ = std::make_unique<CHalvioPlayerApp>(clock_);
        StartOptions options;
        options.traceFile = trace_;
        options.fileToOpen = archive_;
        ASSERT_TRUE(app_->InitInstance(options));
        // The first position event shows that playback has begun; the tests count on a running
        // lecture.
        ASSERT_TRUE(WaitFor("position", 1, 30s));
        memo_ = app_->mainFrame()->findChild<CQVMemoRichView*>();
        ASSERT_NE(memo_, nullptr);
    }
    // Reads the whole trace again at each call. A piece that is no JSON, such as the empty one
    // after the last line break, becomes an empty object without an event name and so matches no
    // name asked for.
    std::vector<QJsonObject> Events(const QString& name) const {
        std::vector<QJsonObject> out;
        for (const QByteArray& line : test::ReadFile(trace_).split('\n')) {
            const QJsonObject e = QJsonDocument::fromJson(line).object();
            if (e["event"].toString() == name) out.push_back(e);
        }
        return out;
    }
    // The count is the total since the start, not the number of new events. To wait for later
    // ones, take the present size first and add to it.
    bool WaitFor(const QString& name, size_t count, std::chrono::milliseconds timeout) const {
        return test::WaitUntil([&] { return Events(name).size() >= count; }, timeout);
    }
    QString NotesFolder() const { return dir_.filePath("data/HalvioPlayer/notes"); }

    // Declared first, because the initialisers of the members below build their paths from it, and
    // destroyed last, after the application has let go of its files.
    QTemporaryDir dir_;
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
    // Found among the frame's children and owned there, so it is valid only while app_ lives.
    CQVMemoRichView* memo_ = nullptr;
};

TEST_F(NotesLinkTest, KeptNotesComeBackAndTheirStampSeeksToItsMomentAndPage) {
    // Kept by an earlier run, the stamp's words only (as a writer without links keeps them).
    QDir().mkpath(NotesFolder());
    test::WriteFile(NotesFolder() + '/' + CResumeStore::LectureKey(archive_) + ".rtf",
                    "{\\rtf1 see [0:06 \\u183? 2\\u51901?]}");
    Start();
    EXPECT_EQ(memo_->editor()->toPlainText(), QString::fromUtf8("see [0:06 · 2쪽]"));
    // The tool bar counts pages from 0, the stamp and the trace from 1: the stamp's page 2 is page
    // 1 here after the jump.
    EXPECT_EQ(app_->mainFrame()->pageToolBar()->CurrentPage(), 0);
    app_->mainFrame()->commandAction(kIdMemo)->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app_->mainFrame()));
    QTextCursor c(memo_->editor()->document());
    // Position 7 lies between the colon and the following 0 of "see [0:06", well inside the stamp,
    // so the click cannot miss it at an edge.
    c.setPosition(7);
    const QPoint at = memo_->editor()->cursorRect(c).center();
    QTest::mouseClick(memo_->editor()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(Events("stampJump").size(), 1u);
    EXPECT_EQ(Events("stampJump")[0]["position"].toInt(), 6000);
    EXPECT_EQ(Events("stampJump")[0]["page"].toInt(), 2);
    EXPECT_EQ(app_->mainFrame()->pageToolBar()->CurrentPage(), 1);
    // It was playing, and plays on from there.
    const size_t before = Events("position").size();
    // Two events more than were there at the jump, so the last one read below tells of playing on
    // and not of the time before the click.
    ASSERT_TRUE(WaitFor("position", before + 2, 30s));
    EXPECT_GE(Events("position").back()["ms"].toInt(), 6000);
    EXPECT_LT(Events("position").back()["ms"].toInt(), 11000);
}

TEST_F(NotesLinkTest, TheWindowsStampCommandStampsTheMemoAndTheSheetShowsEachStampsPage) {
    Start();
    ASSERT_TRUE(WaitFor("page", 1, 30s));  // the flip to the second page
    QAction* stamp = app_->mainFrame()->commandAction(kIdMemoStamp);
    EXPECT_EQ(stamp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // Brings the enabled state up to date at once instead of waiting for a scheduled update; a
    // disabled action would ignore the trigger.
    app_->mainFrame()->UpdateCommandUI();
    ASSERT_TRUE(stamp->isEnabled());
    stamp->trigger();
    ASSERT_EQ(Events("stamp").size(), 1u);
    EXPECT_EQ(Events("stamp")[0]["page"].toInt(), 2);
    EXPECT_TRUE(app_->mainFrame()->memoShown()) << "the stamp shows where it went";
    const auto stamps = FindStamps(*memo_->editor()->document());
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].stamp.page, 2);

    UiAnswer save;
    save.path = dir_.filePath("sheet.html");
    // The answer must be queued before the command is triggered, since the command asks for the
    // path while it runs.
    ui_.Queue(save);
    app_->mainFrame()->commandAction(kIdExportNotes)->trigger();
    const QString html = QString::fromUtf8(test::ReadFile(save.path));
    EXPECT_TRUE(html.contains("노트 강의"));
    EXPECT_TRUE(html.contains("둘째 장"));
    // One stamp was set, so exactly one page picture is embedded.
    EXPECT_EQ(html.count("data:image/png;base64,"), 1);
}

}  // namespace
}  // namespace halvio
