// The whole window as a new user first sees it, with the real panes, bars and panel and a lecture
// open: at the sizes a bare screen and a desktop give it, the memo shows its tool bar and text, the
// playback controls that a lecture needs stay on the bar, and closing the lecture leaves no empty
// band where its pages were.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include "app_test_util.h"
#include "audio_fixtures.h"
#include "player/app/command_ids.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/outer_splitter.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/position_slider.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/memo/qv_memo_toolbar_view.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

// The player in this process with a lecture of 800 x 600 pages open, as the demo's are: the
// lecture gives the view 400 pixels above the memo.
class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(dir_.isValid());
        test::WriteFile(dir_.filePath("speech.wav"),
                        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                       {"data", test::Samples(test::SynthSpeech(20000))}}));
        const QJsonObject lecture{
            {"folder", "첫인상"},
            {"page_size", QJsonArray{800, 600}},
            {"speech", QJsonObject{{"wav", "speech.wav"}}},
            {"pages", QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{}}},
                                 QJsonObject{{"start", "00:00:10.0"}, {"rows", QJsonArray{}}}}}};
        test::WriteFile(dir_.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        lecturePath_ = dir_.filePath("first.KOB");
        const test::ToolRun build =
            test::RunTool("halvio", {"build", dir_.filePath("lecture.json"), lecturePath_});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();

        clock_.start();
        app_ = std::make_unique<CHalvioPlayerApp>(clock_);
        StartOptions options;
        options.traceFile = dir_.filePath("t.jsonl");
        options.fileToOpen = lecturePath_;
        ASSERT_TRUE(app_->InitInstance(options));
        frame_ = app_->mainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
        ASSERT_TRUE(test::WaitUntil([&] { return frame_->upperPaneHeight() == 400; }, 20s));
        ASSERT_TRUE(test::WaitUntil([&] { return !frame_->pageToolBar()->isHidden(); }, 5s));
    }
    void TearDown() override {
        if (frame_) frame_->close();
    }

    // Lets layouts and the scheduled command update run.
    static void Settle() { QTest::qWait(100); }

    // w's rectangle in the frame's coordinates.
    QRect InFrame(const QWidget* w) const { return QRect(w->mapTo(frame_, QPoint(0, 0)), w->size()); }

    QTemporaryDir dir_;
    const ScopedEnv registry_{"HALVIO_REGISTRY", dir_.filePath("registry.ini")};
    const ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath("data")};
    const ScopedEnv config_{"XDG_CONFIG_HOME", dir_.filePath("config")};
    const ScopedEnv unattended_{"HALVIO_UI_SCRIPT", "auto"};
    QString lecturePath_;
    QElapsedTimer clock_;
    std::unique_ptr<CHalvioPlayerApp> app_;
    CMainFrame* frame_ = nullptr;
};

// At the size the window comes up with (the restored 800 x 600 without a window manager), and at
// the sizes of a small and a large desktop: the memo's whole tool bar and some lines of text show,
// and play, continue, stop, the slider, the time and the speed are on the bar, not in its "»" menu.
TEST_F(WindowLayoutTest, MemoToolBarAndPlaybackControlsShowAtEverySize) {
    const QSize initial = frame_->size();
    for (const QSize size : {initial, QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        frame_->resize(size);
        Settle();
        ASSERT_EQ(frame_->size(), size);
        if (!frame_->memoShown()) frame_->commandAction(kIdMemo)->trigger();
        Settle();

        // Memo: every control of its tool bar lies inside the memo row, below the view.
        const QRect memoRow = InFrame(frame_->memoRow());
        auto* toolbar = frame_->findChild<CQVMemoToolbarView*>();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_GE(toolbar->height(), 24);
        int controls = 0;
        for (QWidget* control : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisibleTo(toolbar)) continue;
            ++controls;
            EXPECT_TRUE(memoRow.contains(InFrame(control)))
                << control->metaObject()->className() << " " << InFrame(control).y() << "+"
                << control->height() << " outside the row at " << memoRow.y() << "+" << memoRow.height();
        }
        EXPECT_GT(controls, 10);
        auto* memo = frame_->findChild<CQVMemoRichView*>();
        ASSERT_NE(memo, nullptr);
        const QWidget* text = memo->editor()->viewport();
        EXPECT_GE(text->height(), 3 * memo->editor()->fontMetrics().lineSpacing());
        EXPECT_TRUE(memoRow.contains(InFrame(text)));

        // Playback: the controls a lecture needs are shown on the bar, within its width.
        CPlaybackToolBar* bar = frame_->playbackToolBar();
        std::vector<std::pair<const char*, QWidget*>> needed = {
            {"play", bar->widgetForAction(frame_->commandAction(kIdPlay))},
            {"continue", bar->widgetForAction(frame_->commandAction(kIdContinue))},
            {"stop", bar->widgetForAction(frame_->commandAction(kIdStop))},
            {"slider", bar->slider()},
            {"time", bar->timeText()},
            {"speed", bar->speedBox()}};
        for (const auto& [name, w] : needed) {
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isVisible()) << name;
            EXPECT_TRUE(bar->rect().contains(w->geometry())) << name;
        }

        const QImage shot = frame_->grab().toImage();
        const QString path =
            QDir(test::BuiltProgram(".."))
                .absoluteFilePath(
                    QStringLiteral("app_window_%1x%2.png").arg(size.width()).arg(size.height()));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        std::printf("window screenshot: %s\n", qPrintable(path));
    }
}

// Closing the lecture takes the page tool bar's band away; the 보기 menu's command still shows and
// hides the bar, checked as it shows, and the next lecture brings the bar back.
TEST_F(WindowLayoutTest, ClosingTheLectureLeavesNoEmptyBand) {
    QAction* command = frame_->commandAction(kIdViewPageBar);
    CPageToolBar* pages = frame_->pageToolBar();
    Settle();
    const int paneTop = frame_->centralWidget()->y();
    ASSERT_TRUE(command->isChecked());

    frame_->commandAction(kIdCloseLecture)->trigger();
    Settle();
    EXPECT_TRUE(pages->isHidden());
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(frame_->centralWidget()->y(), paneTop - pages->height());
    const int bandless = frame_->centralWidget()->y();

    command->trigger();
    Settle();
    EXPECT_FALSE(pages->isHidden());
    EXPECT_TRUE(command->isChecked());
    EXPECT_EQ(frame_->centralWidget()->y(), paneTop);
    command->trigger();
    Settle();
    EXPECT_TRUE(pages->isHidden());
    EXPECT_FALSE(command->isChecked());
    EXPECT_EQ(frame_->centralWidget()->y(), bandless);

    ASSERT_TRUE(frame_->OpenLecture(lecturePath_));
    ASSERT_TRUE(test::WaitUntil([&] { return !pages->isHidden(); }, 20s));
    Settle();
    EXPECT_TRUE(command->isChecked());
    EXPECT_TRUE(pages->selectorShown());
    EXPECT_EQ(frame_->centralWidget()->y(), paneTop);
}

}  // namespace
}  // namespace halvio
