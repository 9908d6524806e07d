/*
 * Drives a real main frame with keys, menu actions, mouse events and posted messages, and checks
 * what arrives at the recording lecture, view and memo that a test plugs into it. The fixture
 * builds a new frame in a folder of its own but leaves it hidden; tests that need layout show it,
 * and tests that send keys to the window also make it active. Command states are refreshed by an
 * update that may be scheduled, so tests let the event queue run or ask for the update before they
 * read them. Where a recorder dies before the frame does, the frame's pointer to it is cleared
 * first.
 */
#include "player/app/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app_test_util.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "player/app/command_ids.h"
#include "player/app/handover_file.h"
#include "player/app/inner_splitter.h"
#include "player/app/outer_splitter.h"
#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/position_slider.h"
#include "player/app/shortcuts_dlg.h"
#include "player/memo/qv_memo_toolbar_view.h"
#include "player/panels/docking_dialog_bar.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::RecordingLecture;
using test::RecordingMemo;
using test::RecordingView;

class MainFrameTest : public ::testing::Test {
protected:
    // The three ways out of the program, each followed by the events it causes.
    enum Way { ExitCommand, SysCommand, CloseBox };
    // The system command is only posted, so nothing happens until the queue runs; Settle at the
    // end brings all three ways to the same point before the caller looks at the result.
    void Leave(Way way) {
        switch (way) {
            case ExitCommand:
                Cmd(kIdExit)->trigger();
                break;
            case SysCommand:
                PostWindowMessage(frame_.get(), WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case CloseBox:
                frame_->close();
                break;
        }
        Settle();
    }

    // Also called by hand in the tests that loop over the ways out, where it replaces the closed
    // frame by a new one. Without the first line, closing the last window would ask the
    // application, which the tests share, to quit.
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(dir_.isValid());
        StartupValues v;
        v.handoverFilePath = dir_.filePath("param.dat");
        v.openDialogFolder = dir_.path();
        frame_ = std::make_unique<CMainFrame>(v);
    }

    void Show() {
        frame_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    }

    // Other test programs share the display and may take the focus: ask again a few times.
    void ShowActive() {
        Show();
        // At most five rounds of up to 2000 ms each, about 10 s in all, before the assertion below
        // gives up.
        for (int attempt = 0; attempt < 5 && !frame_->isActiveWindow(); ++attempt) {
            frame_->raise();
            frame_->activateWindow();
            if (QTest::qWaitForWindowActive(frame_.get(), 2000)) break;
        }
        ASSERT_TRUE(frame_->isActiveWindow());
    }

    // Lets posted messages and the scheduled command update run.
    static void Settle() {
        // Handling one event may post or schedule another, as a command does with the update of
        // the command states, so a single pass is not relied on.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // An unknown id is reported with its number and then returned as null. EXPECT is used since an
    // ASSERT, which returns without a value, cannot stand in a function that returns one.
    QAction* Cmd(int id) const {
        QAction* a = frame_->commandAction(id);
        EXPECT_NE(a, nullptr) << id;
        return a;
    }

    // Members are destroyed in reverse order: the frame goes first, while the folder with its
    // files still exists.
    QTemporaryDir dir_;
    UiScript ui_;
    std::unique_ptr<CMainFrame> frame_;
};

// "id" per item, "-" per separator, ">title" per sub-menu.
QStringList Layout(const QMenu* menu) {
    // A command's id is kept as a number in its action's data; an action without data would show
    // up as "0".
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << "-";
        else if (a->menu())
            out << ">" + a->menu()->title();
        else
            out << QString::number(a->data().toInt());
    }
    return out;
}

// The title must match exactly, the "&" of the mnemonic included. Returns the first match, or null
// if no action in the list carries such a menu.
QMenu* SubMenu(const QList<QAction*>& actions, const QString& title) {
    for (QAction* a : actions)
        if (a->menu() && a->menu()->title() == title) return a->menu();
    return nullptr;
}

TEST_F(MainFrameTest, MenusHoldTheCommandsInOrder) {
    const QList<QAction*> top = frame_->menuBar()->actions();
    QStringList titles;
    for (QAction* a : top) titles << a->text();
    EXPECT_EQ(titles, QStringList({"파일(&F)", "재생(&P)", "보기(&V)", "도움말(&H)"}));

    // The ids are written as numbers, not as the named constants, so a constant that changes its
    // value fails here although the code using it still builds.
    EXPECT_EQ(Layout(SubMenu(top, "파일(&F)")),
              QStringList({"57601", "32798", "-", "57607", "57609", "32846", "-", "32815"}));
    // The lecture tools' five commands with the pause between, then resuming and seeking, then
    // the speeds.
    EXPECT_EQ(Layout(SubMenu(top, "재생(&P)")),
              QStringList({"32775", "32784", "32805", "32806", "32803", "32776", "-", "32840", "32841",
                           "32842", "32843", "-", ">재생 속도"}));
    QMenu* view = SubMenu(top, "보기(&V)");
    EXPECT_EQ(Layout(view),
              QStringList({"59392", "32801", "32810", "59393", "32774", "32799", ">강의 화면 크기"}));
    // Fixed, fitted to the width and fitted whole, the steps, then one step up and down.
    EXPECT_EQ(Layout(SubMenu(view->actions(), "강의 화면 크기")),
              QStringList({"32818", "32819", "32880", "-", "32883", "32884", "32885", "32886", "32887",
                           "32888", "-", "32881", "32882"}));
    EXPECT_EQ(Layout(SubMenu(top, "도움말(&H)")), QStringList({"32844", "-", "57664"}));
}

TEST_F(MainFrameTest, CommandTextsAcceleratorsPromptsAndToolTips) {
    // An empty prompt means that the action must have none; a null tip means that the tool tip is
    // not checked.
    struct Row {
        int id;
        const char* text;
        QList<QKeySequence> keys;
        const char* prompt;
        const char* tip;
    };
    // The keys are compared as a list, so their order counts. Ctrl+Enter stands for two of them
    // because Qt tells the main Return key from the keypad's Enter. The part of a text after the
    // tab is only shown: it does not make a shortcut, as the pause item proves.
    const Row rows[] = {
        {57601, "열기(&O)...\tCtrl+O", {QKeySequence("Ctrl+O")}, "기존 강의문서를 엽니다", "강의열기"},
        {32798, "닫기(&C)\tCtrl+F4", {QKeySequence("Ctrl+F4")}, "현재 강의를 종료합니다.", "강의닫기"},
        {57607, "인쇄(&P)...\tCtrl+P", {QKeySequence("Ctrl+P")}, "현재 열린 문서를 인쇄합니다", "인쇄"},
        {57609, "인쇄 미리 보기(&V)...", {}, "인쇄될 페이지를 미리 봅니다", "인쇄 미리 보기"},
        {32815, "종료(&X)\tAlt+F4", {QKeySequence("Alt+F4")}, "프로그램을 종료합니다.", "프로그램종료"},
        {32775,
         "강의 재생(&P)\tCtrl+Enter",
         {QKeySequence("Ctrl+Return"), QKeySequence("Ctrl+Enter")},
         "강의를 재생합니다.",
         "강의재생"},
        {32805, "이전 페이지(&U)\tPgUp", {QKeySequence("PgUp")}, "이전 페이지로 갑니다", "이전페이지"},
        {32806, "다음 페이지(&D)\tPgDn", {QKeySequence("PgDown")}, "다음페이지로 갑니다", "다음페이지"},
        {32803,
         "강의 계속 진행(&C)\tCtrl+Space",
         {QKeySequence("Ctrl+Space")},
         "강의를 계속 진행합니다",
         "강의 계속 진행"},
        {32776, "강의 멈춤(&S)\tCtrl+S", {QKeySequence("Ctrl+S")}, "강의 재생을 멈춤니다.", "강의멈춤"},
        {59392, "도구 모음(&T)", {}, "도구 모음을 보이거나 감춥니다", "도구 모음"},
        {32801, "강의 재생 도구(&L)", {}, "강의 재생 도구 창을 보이거나 감춥니다", "강의 재생 도구"},
        {32810, "강의 페이지 도구(&P)", {}, "강의 페이지 도구 창을 보이거나 감춥니다", "강의 페이지 도구"},
        {59393, "상태 표시줄(&S)", {}, "상태 표시줄을 표시하거나 감춥니다", "상태 표시줄"},
        {32774, "메모장(&M)\tCtrl+M", {QKeySequence("Ctrl+M")}, "메모장을 표시하거나 감춥니다.", "메모장"},
        {32799,
         "강의목차 및 정보(I)\tCtrl+I",
         {QKeySequence("Ctrl+I")},
         "강의목차 및 강의정보를 표시하거나 감춥니다.",
         "강의목차 및 정보"},
        // The zoom items' strings stand under other ids: no prompt.
        {32818, "고정", {}, "", nullptr},
        {32819, "맞춤", {}, "", nullptr},
        {57664,
         "Halvio Player 정보(&A)...",
         {},
         "프로그램 정보와 버전 정보, 저작권 정보를 표시합니다",
         "정보"},
        // Space pauses wherever the focus is (but where Space has a use), not as a shortcut.
        {32784, "일시 정지(&U)\tSpace", {}, "강의 재생을 일시 중지합니다", "일시멈춤"},
        {32880, "전체 페이지 맞춤", {}, "강의 화면 전체를 창 크기에 맞춥니다", "전체 페이지 맞춤"},
        {32881,
         "확대\tCtrl+=",
         {QKeySequence("Ctrl+="), QKeySequence("Ctrl++")},
         "강의 화면을 한 단계 확대합니다",
         "확대"},
        {32882, "축소\tCtrl+-", {QKeySequence("Ctrl+-")}, "강의 화면을 한 단계 축소합니다", "축소"},
        {32883, "50 %", {}, "강의 화면을 50 %로 보여 줍니다", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        QAction* a = Cmd(r.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.text));
        EXPECT_EQ(a->shortcuts(), r.keys);
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(r.prompt));
        if (r.tip) {
            EXPECT_EQ(a->toolTip(), QString::fromUtf8(r.tip));
        }
    }
}

TEST_F(MainFrameTest, AcceleratorsReachTheirCommands) {
    RecordingLecture lecture;
    lecture.open = true;
    frame_->SetLectureCommands(&lecture);
    // Three pages give the tabs a third one, which is clicked further down as index 2.
    frame_->pageToolBar()->SetPageCount(3);
    ShowActive();

    QTest::keyClick(frame_.get(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(frame_.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(frame_.get(), Qt::Key_Space, Qt::ControlModifier);
    // The page keys go to the lecture, which turns the page; the frame moves no tab itself.
    QTest::keyClick(frame_.get(), Qt::Key_PageDown);
    QTest::keyClick(frame_.get(), Qt::Key_PageUp);
    // The recorder keeps the commands in the order in which they came, so this checks the order of
    // the keys as well as their targets.
    EXPECT_EQ(lecture.runs, (std::vector{LectureCommand::Play, LectureCommand::Stop, LectureCommand::Continue,
                                         LectureCommand::NextPage, LectureCommand::PreviousPage}));
    EXPECT_EQ(frame_->pageToolBar()->CurrentPage(), 0);
    // A tab the student clicks is the lecture's page jump.
    CPageSelector* tabs = frame_->pageToolBar()->selector();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
    EXPECT_EQ(lecture.pagesChosen, std::vector<int>{2});

    QTest::keyClick(frame_.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(frame_->memoShown());
    // The panel is shown at the start, so one toggle hides it, while one toggle shows the memo.
    QTest::keyClick(frame_.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(frame_->panelBar()->isHidden());
    // Ctrl+F4 closes the lecture alone; the window stays and can still take the Alt+F4 below.
    QTest::keyClick(frame_.get(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(lecture.closes, 1);

    // Alt+F4 takes the close path, which closes the window.
    QTest::keyClick(frame_.get(), Qt::Key_F4, Qt::AltModifier);
    Settle();
    EXPECT_TRUE(frame_->exiting());
    EXPECT_FALSE(frame_->isVisible());
}

// The player's own keys act on the lecture from the page and the bars, never from the memo, where
// they edit the text.
TEST_F(MainFrameTest, PlayerKeysReachTheLectureOnlyOutsideTheMemo) {
    RecordingLecture lecture;
    lecture.open = true;
    // A resume point in milliseconds. Without one the resume command is disabled and Ctrl+R would
    // reach nothing.
    lecture.offer = 65000;
    frame_->SetLectureCommands(&lecture);
    auto* page = new QWidget;
    page->setFocusPolicy(Qt::StrongFocus);
    RecordingView view;
    frame_->SetDisplayView(page, &view);
    auto* memo = new QTextEdit;
    frame_->SetMemoPanes(nullptr, memo, nullptr);
    // The seek commands are enabled only with a track, which the frame reads from the tool bar's
    // controls, so the update has to come after this.
    frame_->playbackToolBar()->SetTrackControlsEnabled(true);
    frame_->UpdateCommandUI();
    ShowActive();
    Cmd(kIdMemo)->trigger();
    Settle();

    page->setFocus();
    // The focus may arrive only after some events have run, and a key sent before that would test
    // the wrong widget.
    ASSERT_TRUE(test::WaitUntil([&] { return page->hasFocus(); }, std::chrono::seconds(3)));
    QTest::keyClick(page, Qt::Key_Space);
    QTest::keyClick(page, Qt::Key_Left);
    QTest::keyClick(page, Qt::Key_Right);
    QTest::keyClick(page, Qt::Key_Home);
    QTest::keyClick(page, Qt::Key_R, Qt::ControlModifier);
    // A new frame starts at the saved speed, which could be at a limit. From 1.0 there is room
    // both ways: "]" gives 1.25 and "[" brings 1.0 back.
    frame_->SetSpeed(1.0);
    const double speed = frame_->speed();
    QTest::keyClick(page, Qt::Key_BracketRight);
    EXPECT_EQ(frame_->speed(), speed + 0.25);
    QTest::keyClick(page, Qt::Key_BracketLeft);
    EXPECT_EQ(frame_->speed(), speed);
    // Only Space shows up here: seeks, jumps to the page's start and resumes are recorded in lists
    // and counters of their own.
    EXPECT_EQ(lecture.runs, std::vector{LectureCommand::Pause});
    EXPECT_EQ(lecture.seeks, (std::vector{-5000, 5000}));
    EXPECT_EQ(lecture.pageStarts, 1);
    EXPECT_EQ(lecture.resumes, 1);

    memo->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return memo->hasFocus(); }, std::chrono::seconds(3)));
    QTest::keyClicks(memo, "a]b[");
    // Space goes in at the end of the text; then Left, Home and Right only move the cursor, which
    // ends at position 1. That position is checked at the end of the test.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Home, Qt::Key_Right}) QTest::keyClick(memo, key);
    EXPECT_EQ(memo->toPlainText(), "a]b[ ");
    EXPECT_EQ(frame_->speed(), speed);

    // Widgets that move with the arrows keep them: the position slider, the page selector and the
    // panel's contents tree.
    auto* tree = new QTreeWidget;
    for (const char* name : {"1", "2", "3"}) tree->addTopLevelItem(new QTreeWidgetItem({QString(name)}));
    // Each widget starts away from its first place, so that Left or Home has somewhere to go: the
    // tree on its second item, the selector on its second page and the slider in the middle of its
    // range.
    tree->setCurrentItem(tree->topLevelItem(1));
    auto* dock = new QDockWidget;
    dock->setWidget(tree);
    frame_->addDockWidget(Qt::LeftDockWidgetArea, dock);
    frame_->pageToolBar()->SetPageCount(3);
    frame_->pageToolBar()->show();
    CPageSelector* selector = frame_->pageToolBar()->selector();
    selector->setCurrentIndex(1);
    QSlider* slider = frame_->playbackToolBar()->slider();
    slider->setRange(0, 60000);
    slider->setSingleStep(1000);
    slider->setValue(30000);
    Settle();
    // The list's type is spelled out because the three pointers have different types and none
    // could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{slider, selector, tree}) {
        SCOPED_TRACE(w->metaObject()->className());
        w->setFocus();
        ASSERT_TRUE(test::WaitUntil([&] { return w->hasFocus(); }, std::chrono::seconds(3)));
        QTest::keyClick(w, Qt::Key_Left);
        if (w != selector) QTest::keyClick(w, Qt::Key_Home);  // the selector has no use for Home
    }
    EXPECT_LT(slider->value(), 30000);
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    // The same two seeks and one page start as before the loop: none of the keys sent to these
    // three widgets went on to the lecture.
    EXPECT_EQ(lecture.seeks, (std::vector{-5000, 5000}));
    EXPECT_EQ(lecture.pageStarts, 1);
    EXPECT_EQ(memo->textCursor().position(), 1);  // Home, then one to the right
    EXPECT_EQ(lecture.runs, std::vector{LectureCommand::Pause});
    EXPECT_EQ(lecture.seeks, (std::vector{-5000, 5000}));
    EXPECT_EQ(lecture.pageStarts, 1);
}

TEST_F(MainFrameTest, ResumeIsOfferedOnlyWithAPointAndNamesItsTime) {
    RecordingLecture lecture;
    lecture.open = true;
    frame_->SetLectureCommands(&lecture);
    Show();
    EXPECT_FALSE(Cmd(kIdResume)->isEnabled());
    EXPECT_FALSE(frame_->resumePane()->isVisible());
    // Seeking needs a track, which the slider's state tells.
    EXPECT_FALSE(Cmd(kIdSeekAhead)->isEnabled());

    // 3723000 ms are 3600 s, 120 s and 3 s, which the pane shows as 01:02:03.
    lecture.offer = 3723000;
    frame_->UpdateCommandUI();
    EXPECT_TRUE(Cmd(kIdResume)->isEnabled());
    EXPECT_TRUE(frame_->resumePane()->isVisible());
    EXPECT_EQ(frame_->resumePane()->text(), "이어 보기: 01:02:03 (Ctrl+R)");

    // The point goes away before the states are updated, so the action may still be enabled when
    // it is triggered; even then nothing may be resumed.
    lecture.offer.reset();
    Cmd(kIdResume)->trigger();
    frame_->UpdateCommandUI();
    EXPECT_EQ(lecture.resumes, 0);
    EXPECT_FALSE(frame_->resumePane()->isVisible());
}

// The shortcuts window lists every key the window answers to, the accelerators included.
TEST_F(MainFrameTest, ShortcutsWindowListsEveryKey) {
    QStringList listed;
    QStringList names;
    // Each entry pairs a command's keys, joined by ", ", with its name stripped of everything a
    // menu adds: "열기(&O)...\tCtrl+O" has to be listed as plain "열기".
    for (const auto& [keys, name] : frame_->ShortcutList()) {
        EXPECT_FALSE(name.isEmpty()) << keys.toStdString();
        EXPECT_FALSE(name.contains('&')) << name.toStdString();
        EXPECT_FALSE(name.contains(QRegularExpression("\\([A-Za-z0-9]\\)"))) << name.toStdString();
        EXPECT_FALSE(name.endsWith("...")) << name.toStdString();
        // Split up again, so that a command with two keys, such as play with Ctrl+Return and
        // Ctrl+Enter, counts as two entries in the comparison.
        listed << keys.split(", ");
        names << name;
    }
    // A mnemonic shown without "&" goes too; texts with no marker stay whole.
    for (const char* name : {"강의목차 및 정보", "메모장", "열기", "5초 뒤로", "페이지 처음으로"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    // Space pauses without being a shortcut of any action, so the loop over the actions below
    // would not find it and it is put in by hand.
    QStringList expected{QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
    for (QAction* a : frame_->actions())
        for (const QKeySequence& k : a->shortcuts()) expected << k.toString(QKeySequence::NativeText);
    // And the memo's own keys, which only its editor takes.
    for (const CQVMemoToolbarView::MemoKey& key : CQVMemoToolbarView::MemoKeys())
        expected << key.keys.toString(QKeySequence::NativeText);
    // And the keys that leave the memo, where Tab is a character.
    expected << QKeySequence("Ctrl+Tab").toString(QKeySequence::NativeText)
             << QKeySequence("Ctrl+Shift+Tab").toString(QKeySequence::NativeText);
    // Sorted, because only the contents matter and not the order. Duplicates remain, so a key
    // listed twice fails just as a missing one does.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (const char* key : {"Ctrl+O", "Ctrl+F4", "Alt+F4", "Ctrl+R", "Left", "Right", "Home", "PgUp"})
        EXPECT_TRUE(listed.contains(QKeySequence(key).toString(QKeySequence::NativeText))) << key;

    CShortcutsDlg dialog(frame_->ShortcutList());
    EXPECT_EQ(dialog.windowTitle(), "단축키");
    // One row for each entry of the list; column 1 holds the name, and the open command comes
    // first.
    ASSERT_EQ(dialog.table()->rowCount(), int(frame_->ShortcutList().size()));
    EXPECT_EQ(dialog.table()->item(0, 1)->text(), "열기");
}

TEST_F(MainFrameTest, PromptsShowInTheStatusBarAndToolTipsOnTheButtons) {
    Show();
    auto* open = qobject_cast<QToolButton*>(frame_->mainToolBar()->widgetForAction(Cmd(kIdFileOpen)));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip(), "강의열기");
    // The prompt reaches the status bar through the hover that this motion causes, hence the wait
    // for the text.
    QTest::mouseMove(open);
    ASSERT_TRUE(
        test::WaitUntil([&] { return frame_->statusBar()->currentMessage() == "기존 강의문서를 엽니다"; },
                        std::chrono::seconds(3)))
        << frame_->statusBar()->currentMessage().toStdString();

    auto* stop = qobject_cast<QToolButton*>(frame_->playbackToolBar()->widgetForAction(Cmd(kIdStop)));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->toolTip(), "강의멈춤");

    // An (enabled) menu item under the mouse shows its prompt as well.
    QMenu* view = SubMenu(frame_->menuBar()->actions(), "보기(&V)");
    // Opens the menu as a popup window of its own, which must be on the screen before it can take
    // mouse motions.
    frame_->menuBar()->setActiveAction(view->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    // The menu takes the mouse as moved only after a few motions.
    const QPoint item = view->actionGeometry(Cmd(kIdMemo)).center();
    // Nine motions in steps of 2 pixels, from 8 to the left of the item's centre to 8 to the
    // right, all at the same height and so on the same item.
    for (int dx = -8; dx <= 8; dx += 2) QTest::mouseMove(view, item + QPoint(dx, 0));
    EXPECT_TRUE(test::WaitUntil(
        [&] { return frame_->statusBar()->currentMessage() == "메모장을 표시하거나 감춥니다."; },
        std::chrono::seconds(3)))
        << frame_->statusBar()->currentMessage().toStdString();
    // An open popup takes the mouse and the keyboard for itself, so it is closed before the test
    // ends.
    view->close();
}

// The saved speed comes back at start; the keys, the box and the menu change it, each within
// 0.5x..2.0x, and every change reaches the lecture, shows in the others and is saved.
TEST_F(MainFrameTest, SpeedFromKeysBoxAndMenuReachesTheLectureAndIsSaved) {
    // Has to be set before the settings are saved and before the frame is built, since the frame
    // reads the speed as it is constructed. The one from SetUp was built earlier and is therefore
    // replaced below.
    const test::ScopedEnv ini("HALVIO_SETTINGS", dir_.filePath("speed.ini"));
    Settings saved;
    saved.playbackSpeed = 1.5;
    ASSERT_TRUE(saved.Save());
    StartupValues v;
    v.handoverFilePath = dir_.filePath("param.dat");
    frame_ = std::make_unique<CMainFrame>(v);
    RecordingLecture lecture;
    frame_->SetLectureCommands(&lecture);
    QComboBox* box = frame_->playbackToolBar()->speedBox();
    // The text of the first checked speed in the menu, or an empty string if none is checked.
    auto checked = [&] {
        for (QAction* a : frame_->speedMenu()->actions())
            if (a->isChecked()) return a->text();
        return QString();
    };
    EXPECT_EQ(frame_->speed(), 1.5);
    EXPECT_EQ(box->currentText(), "1.50x");
    EXPECT_EQ(checked(), "1.50x");
    // Plugging in a lecture is enough to send it the current speed; no change of speed is needed
    // first.
    EXPECT_EQ(lecture.speeds, std::vector<double>{1.5});

    ShowActive();
    // From 1.5 the presses lead to 1.75 and 2.0; the third changes nothing and so sends nothing to
    // the lecture.
    for (int i = 0; i < 3; ++i) QTest::keyClick(frame_.get(), Qt::Key_BracketRight);
    Settle();
    EXPECT_EQ(lecture.speeds, (std::vector<double>{1.5, 1.75, 2.0}));  // no step past 2.0x
    EXPECT_EQ(box->currentText(), "2.00x");
    QTest::keyClick(frame_.get(), Qt::Key_BracketLeft);
    Settle();
    EXPECT_EQ(frame_->speed(), 1.75);

    // Setting the box's index from code does not emit activated, which stands for a choice by the
    // user, so the signal is emitted here. Entry 0 is the slowest speed, 0.5x.
    emit box->activated(0);
    EXPECT_EQ(frame_->speed(), 0.5);
    EXPECT_EQ(checked(), "0.50x");
    for (QAction* a : frame_->speedMenu()->actions())
        if (a->text() == "1.25x") a->trigger();
    EXPECT_EQ(box->currentText(), "1.25x");
    EXPECT_EQ(lecture.speeds, (std::vector<double>{1.5, 1.75, 2.0, 1.75, 0.5, 1.25}));
    EXPECT_EQ(Settings::Load().playbackSpeed, 1.25);

    // In a text editor (the memo) the brackets are text, not speed keys.
    auto* editor = new QTextEdit(frame_.get());
    editor->show();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_BracketRight, Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_BracketLeft, Qt::NoModifier);
    Settle();
    EXPECT_EQ(editor->toPlainText(), "][");
    EXPECT_EQ(frame_->speed(), 1.25);
    // The recorder is a local and dies at the end of this test, before the frame, which must not
    // keep a pointer to it.
    frame_->SetLectureCommands(nullptr);
}

TEST_F(MainFrameTest, ToolBarsHoldTheirButtonsInOrder) {
    // Writes a button as its command id and any other widget as its object name and width, so
    // "61449:130" is a widget of that name, 130 pixels wide. The widths count only once the bar is
    // laid out, hence Show before the first use.
    auto layout = [](QToolBar* bar) {
        QStringList out;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                out << "-";
            else if (QWidget* w = bar->widgetForAction(a); w && !qobject_cast<QToolButton*>(w))
                out << w->objectName() + ":" + QString::number(w->width());
            else
                out << QString::number(a->data().toInt());
        }
        return out;
    };
    Show();
    EXPECT_EQ(layout(frame_->mainToolBar()), QStringList({"57601", "57607", "-", "32774", "32799"}));
    EXPECT_EQ(layout(frame_->playbackToolBar()),
              QStringList({"32775", "32784", "32803", "32776", "-", "61448:150", "-", "61449:130", "-",
                           "speedBox:72", "-", "32805", "32806", "32798", "32840"}));
    // Only the first entry is checked here; value(0) gives an empty string instead of failing hard
    // when the bar is empty.
    EXPECT_EQ(layout(frame_->pageToolBar()).value(0), "32809");
    EXPECT_EQ(frame_->mainToolBar()->iconSize(), QSize(32, 32));
    EXPECT_EQ(frame_->playbackToolBar()->iconSize(), QSize(32, 32));
    // Both share the first row; the page tool bar waits, hidden, for the first lecture.
    EXPECT_EQ(frame_->mainToolBar()->y(), frame_->playbackToolBar()->y());
    EXPECT_TRUE(frame_->pageToolBar()->isHidden());
    EXPECT_EQ(frame_->zoomPane()->text(), " 축소/확대 100 %");
    EXPECT_EQ(frame_->panelBar()->windowTitle(), "동영상");
    EXPECT_EQ(frame_->dockWidgetArea(frame_->panelBar()), Qt::RightDockWidgetArea);
}

TEST_F(MainFrameTest, TitleNamesTheLecture) {
    EXPECT_EQ(frame_->windowTitle(), "제목없음 - Halvio 재생기");
    frame_->SetDocumentTitle("경제학 1강");
    EXPECT_EQ(frame_->windowTitle(), "경제학 1강 - Halvio 재생기");
    // An empty title is not shown as such: the window goes back to the name for an untitled
    // lecture.
    frame_->SetDocumentTitle(QString());
    EXPECT_EQ(frame_->windowTitle(), "제목없음 - Halvio 재생기");
}

TEST_F(MainFrameTest, MemoToggleRestoresTheRememberedHeight) {
    RecordingMemo memo;
    frame_->SetMemoPanes(nullptr, nullptr, &memo);
    frame_->resize(800, 700);
    Show();
    COuterSplitter* outer = frame_->outerSplitter();
    // What the two rows share while the memo is hidden: the height less the bar of one pixel. It
    // must exceed 420 so that the upper pane's first height of 400 fits when the memo is shown.
    const int space = outer->height() - 1;
    ASSERT_GT(space, 420);
    // Hidden: a one-pixel bar and the memo in the last 10 pixels.
    EXPECT_EQ(outer->handleWidth(), 1);
    EXPECT_EQ(outer->sizes(), QList<int>({space - 10, 10}));
    EXPECT_TRUE(frame_->innerSplitter()->isHidden());

    Cmd(kIdMemo)->trigger();
    Settle();
    EXPECT_TRUE(frame_->memoShown());
    EXPECT_TRUE(Cmd(kIdMemo)->isChecked());
    EXPECT_EQ(outer->handleWidth(), 7);
    EXPECT_EQ(outer->sizes().value(0), 400);
    EXPECT_FALSE(frame_->innerSplitter()->isHidden());
    EXPECT_EQ(memo.focuses, 1);

    // The user gives the view 300 pixels; hiding remembers them, showing restores them.
    outer->setSizes({300, outer->height() - 7 - 300});
    Cmd(kIdMemo)->trigger();
    Settle();
    EXPECT_FALSE(Cmd(kIdMemo)->isChecked());
    EXPECT_EQ(frame_->upperPaneHeight(), 300);
    EXPECT_EQ(outer->sizes().value(1), 10);
    // The remembered 300 wins over the first height of 400, and it applies as soon as the command
    // returns, without a pass of the event queue.
    Cmd(kIdMemo)->trigger();
    EXPECT_EQ(outer->sizes().value(0), 300);
}

TEST_F(MainFrameTest, TooLowWindowShowsTheMemoInItsLastTenPixels) {
    frame_->resize(800, 330);
    Show();
    COuterSplitter* outer = frame_->outerSplitter();
    // The upper pane's usual 400 pixels and the memo's least 10 do not fit together here. The memo
    // keeps its 10 and the upper pane gives way: a splitter 250 pixels high would be divided into
    // 233, 7 and 10.
    ASSERT_LT(outer->height(), 400 + 10);
    Cmd(kIdMemo)->trigger();
    const QList<int> sizes = outer->sizes();
    EXPECT_EQ(sizes.value(1), 10);
    EXPECT_EQ(sizes.value(0), outer->height() - 7 - 10);
    // A rectangle's bottom is its last row of pixels, so a memo that ends flush with the splitter
    // has height - 1 here.
    EXPECT_EQ(frame_->memoRow()->geometry().bottom(), outer->height() - 1);

    // A hidden memo follows the window's height.
    Cmd(kIdMemo)->trigger();
    frame_->resize(800, 500);
    // The new size arrives through events, so the division is awaited: the height less the
    // one-pixel bar and the memo's 10.
    ASSERT_TRUE(test::WaitUntil([&] { return outer->sizes().value(0) == outer->height() - 1 - 10; },
                                std::chrono::seconds(2)));
    EXPECT_EQ(outer->sizes().value(1), 10);
}

// Presses on the bar between the rows and drags it 80 pixels up.
void DragBar(QSplitterHandle* handle) {
    const QPoint local(handle->width() / 2, handle->height() / 2);
    const QPoint global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // Eight steps of 10 pixels. The handle moves along during the drag, so both positions are
    // reckoned from where it stood at the press. A move names no changed button but the left one
    // as held, and the release the reverse.
    for (int dy = 10; dy <= 80; dy += 10) {
        QMouseEvent move(QEvent::MouseMove, local - QPoint(0, dy), global - QPoint(0, dy), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local - QPoint(0, 80), global - QPoint(0, 80),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

TEST_F(MainFrameTest, OuterBarCannotBeDraggedWhileTheMemoIsHidden) {
    frame_->resize(800, 700);
    Show();
    COuterSplitter* outer = frame_->outerSplitter();
    const QList<int> before = outer->sizes();
    // Handle 1 is the bar between the two panes; a splitter's handle 0 stands before the first
    // widget and is never shown.
    DragBar(outer->handle(1));
    EXPECT_EQ(outer->sizes(), before);

    // With the memo shown the same drag moves the bar.
    Cmd(kIdMemo)->trigger();
    // Read after the memo is shown, since that moves the bar. From the first height of 400 the
    // drag ends at 320.
    const int upper = outer->sizes().value(0);
    DragBar(outer->handle(1));
    EXPECT_EQ(outer->sizes().value(0), upper - 80);
}

TEST_F(MainFrameTest, PlaybackCommandsAreDisabledUntilALectureHandlerExists) {
    // Lets the update scheduled while the frame was built run, so that the states below are
    // settled ones.
    Settle();
    for (int id : {kIdFileOpen, kIdPlay, kIdStop, kIdPause, kIdContinue, kIdPreviousPage, kIdNextPage,
                   kIdCloseLecture, kIdFilePrint}) {
        EXPECT_FALSE(Cmd(id)->isEnabled()) << id;
    }
    // These act on the window itself and need no lecture.
    for (int id : {kIdMemo, kIdContents, kIdViewToolBar, kIdViewPlaybackBar, kIdViewPageBar, kIdViewStatusBar,
                   kIdZoomFixed, kIdZoomFit, kIdAppAbout, kIdExit})
        EXPECT_TRUE(Cmd(id)->isEnabled()) << id;
    EXPECT_FALSE(frame_->OpenLecture("/nowhere/a.KOB"));  // nothing to open it with
}

TEST_F(MainFrameTest, CommandStatesComeFromTheLecture) {
    RecordingLecture lecture;
    // The first value says whether the command is enabled, the second whether it is checked, with
    // nullopt for no statement about a check mark. The next page has no entry here and is still
    // expected to be enabled below.
    lecture.states[LectureCommand::Play] = {true, true};
    lecture.states[LectureCommand::Stop] = {true, false};
    lecture.states[LectureCommand::Continue] = {false, std::nullopt};
    lecture.states[LectureCommand::PreviousPage] = {false, std::nullopt};
    lecture.states[LectureCommand::Print] = {true, std::nullopt};
    // Plugging in the lecture updates the states at once; the checks below run without a pass of
    // the event queue.
    frame_->SetLectureCommands(&lecture);
    EXPECT_TRUE(Cmd(kIdFileOpen)->isEnabled());
    EXPECT_TRUE(Cmd(kIdPlay)->isEnabled());
    EXPECT_TRUE(Cmd(kIdPlay)->isChecked());
    EXPECT_FALSE(Cmd(kIdStop)->isChecked());
    EXPECT_FALSE(Cmd(kIdContinue)->isEnabled());
    EXPECT_FALSE(Cmd(kIdPreviousPage)->isEnabled());
    EXPECT_TRUE(Cmd(kIdNextPage)->isEnabled());
    // Printing is the view's: without one there is nothing to print with.
    EXPECT_FALSE(Cmd(kIdFilePrint)->isEnabled());
    RecordingView view;
    frame_->SetDisplayView(nullptr, &view);
    EXPECT_TRUE(Cmd(kIdFilePrint)->isEnabled());
    Cmd(kIdFilePrint)->trigger();
    EXPECT_EQ(view.prints, 1);
    // Runs the update that the print command scheduled. Were it still waiting, it would pick up
    // the change made next, and Play would lose its check mark before the test expects it.
    Settle();

    // A state change shows at the next update, which follows every command and what the lecture
    // schedules; the lecture's own messages are not the frame's.
    lecture.states[LectureCommand::Play] = {true, false};
    PostWindowMessage(frame_.get(), WM_SOUND_POSITION, 100, 0);
    Settle();
    EXPECT_TRUE(Cmd(kIdPlay)->isChecked());
    // Asking twice before the queue runs is allowed and leads to the same states as asking once.
    frame_->ScheduleCommandUpdate();
    frame_->ScheduleCommandUpdate();
    Settle();
    EXPECT_FALSE(Cmd(kIdPlay)->isChecked());
}

TEST_F(MainFrameTest, ShowHideCommandsToggleTheirBarsAndCheckThem) {
    RecordingView view;
    frame_->SetDisplayView(nullptr, &view);
    Show();
    // The page tool bar stays hidden until the first lecture and would otherwise fail the first
    // check in its round.
    frame_->ShowPageToolBar();
    struct Row {
        int id;
        QWidget* bar;
    };
    const Row rows[] = {{kIdViewToolBar, frame_->mainToolBar()},
                        {kIdViewPlaybackBar, frame_->playbackToolBar()},
                        {kIdViewPageBar, frame_->pageToolBar()},
                        {kIdViewStatusBar, frame_->statusBar()},
                        {kIdContents, frame_->panelBar()}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        // The bar was shown by a direct call and not by its command, so the check marks have to be
        // brought up to date before they are read.
        frame_->UpdateCommandUI();
        EXPECT_TRUE(Cmd(r.id)->isChecked());
        Cmd(r.id)->trigger();
        Settle();
        EXPECT_TRUE(r.bar->isHidden());
        EXPECT_FALSE(Cmd(r.id)->isChecked());
        Cmd(r.id)->trigger();
        Settle();
        EXPECT_FALSE(r.bar->isHidden());
        EXPECT_TRUE(Cmd(r.id)->isChecked());
    }
    // Only the page tool bar repaints the view (twice: hide and show).
    EXPECT_EQ(view.repaints, 2);
}

TEST_F(MainFrameTest, ContentsCommandNeverHidesAPanelThatShowsAVideo) {
    Show();
    bool video = true;
    int hideOrFloat = 0;
    auto* bar = new QDockWidget("동영상", frame_.get());
    bar->setWidget(new QLabel("panel"));
    // The first function tells whether a video shows, the second is called in place of hiding the
    // bar. Both refer to the locals above, so setting video later changes the answer the frame
    // gets.
    frame_->SetPanelBar(bar, {[&] { return video; }, [&] { ++hideOrFloat; }});
    Settle();
    Cmd(kIdContents)->trigger();
    Settle();
    EXPECT_EQ(hideOrFloat, 1);
    EXPECT_FALSE(bar->isHidden());

    // Closed some other way while a video shows: the next update brings it back.
    bar->hide();
    frame_->UpdateCommandUI();
    EXPECT_FALSE(bar->isHidden());

    video = false;
    Cmd(kIdContents)->trigger();
    Settle();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(hideOrFloat, 1);
}

// The frame docks the panel bar at the bar's own size; floated and docked again, the bar comes
// back at the width it had.
TEST_F(MainFrameTest, PanelBarDocksAtItsOwnWidthAndKeepsItAfterFloating) {
    Show();
    QWidget panel;
    // The bar takes its width from the panel's: 250 pixels and 9 for edge and border give the 259
    // expected below.
    panel.resize(250, 300);
    auto* bar = new CDockingDialogBar();
    ASSERT_TRUE(bar->Create(frame_.get(), &panel, QStringLiteral("동영상"), 134));
    frame_->SetPanelBar(bar, {});
    Settle();
    EXPECT_EQ(frame_->dockWidgetArea(bar), Qt::RightDockWidgetArea);
    EXPECT_EQ(bar->width(), 259);  // the panel and the bar's edge and border

    // Each change of docking is followed by a pass of the queue, because the frame lays its docks
    // out again through events. The bar must return to the right side, where it was.
    auto floatAndDock = [&] {
        bar->ToggleDocking();
        Settle();
        ASSERT_TRUE(bar->isFloating());
        bar->ToggleDocking();
        Settle();
        ASSERT_FALSE(bar->isFloating());
        EXPECT_EQ(frame_->dockWidgetArea(bar), Qt::RightDockWidgetArea);
    };
    floatAndDock();
    EXPECT_EQ(bar->width(), 259);
    // Now the width is 320 itself, with nothing added. The second round shows that the bar
    // remembers its latest width and not the one it was created with.
    bar->FitToVideoSize(320, 240);
    Settle();
    ASSERT_EQ(bar->width(), 320);
    floatAndDock();
    EXPECT_EQ(bar->width(), 320);
    frame_->removeDockWidget(bar);
    delete bar;
}

TEST_F(MainFrameTest, ZoomCommandsSetTheModeCheckItAndRecomputeForNewerLectures) {
    RecordingLecture lecture;
    RecordingView view;
    frame_->SetLectureCommands(&lecture);
    frame_->SetDisplayView(nullptr, &view);
    EXPECT_EQ(frame_->zoomMode(), 0);
    EXPECT_TRUE(Cmd(kIdZoomFixed)->isChecked());
    EXPECT_FALSE(Cmd(kIdZoomFit)->isChecked());

    // recalcs is how often the view must recompute its zoom after the command: not at all for
    // lecture version 1.03, once from 1.04 on.
    struct Row {
        double version;
        int command;
        int mode;
        int recalcs;
    };
    // Every row changes the mode, from fixed to fit, back to fixed and to fit again, so no command
    // merely repeats the present state.
    const Row rows[] = {{1.03, kIdZoomFit, 1, 0}, {1.04, kIdZoomFixed, 0, 1}, {1.15, kIdZoomFit, 1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        lecture.version = r.version;
        // Cleared for each row, because the recorder would otherwise add up the counts of the
        // earlier ones.
        view.zoomRecalcs = 0;
        Cmd(r.command)->trigger();
        Settle();
        EXPECT_EQ(frame_->zoomMode(), r.mode);
        EXPECT_EQ(Cmd(kIdZoomFit)->isChecked(), r.mode == 1);
        EXPECT_EQ(Cmd(kIdZoomFixed)->isChecked(), r.mode == 0);
        EXPECT_EQ(view.zoomRecalcs, r.recalcs);
    }

    // The view keeps the mode: the frame only forwards it.
    EXPECT_EQ(view.zoomMode, 1);
    frame_->ShowZoom("확대/축소 50%");
    EXPECT_EQ(frame_->zoomPane()->text(), "확대/축소 50%");
}

// The steps go up and down from the zoom shown, fitted or not, and stop at either end; Ctrl+wheel
// over the page does the same, and the whole-page fit is a mode of its own.
TEST_F(MainFrameTest, ZoomStepsFromKeysMenuAndWheel) {
    RecordingLecture lecture;
    lecture.open = true;
    auto* page = new QWidget;
    page->setFocusPolicy(Qt::StrongFocus);
    RecordingView view;
    frame_->SetLectureCommands(&lecture);
    frame_->SetDisplayView(page, &view);
    ShowActive();
    page->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return page->hasFocus(); }, std::chrono::seconds(3)));

    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    // The mode is 0 for the fixed zoom, 1 and 2 for the two fits, and in all other cases the
    // percentage itself. One step up from 100 % is therefore mode 125.
    EXPECT_EQ(view.zoomMode, 125);
    Settle();
    EXPECT_TRUE(Cmd(kIdZoomStepFirst + 3)->isChecked());  // 125 %
    EXPECT_FALSE(Cmd(kIdZoomFixed)->isChecked());
    // Three presses lead from 125 % over 100 % down to 50 %; the fourth already finds no smaller
    // step.
    for (int i = 0; i < 4; ++i) QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view.zoomMode, 50);
    QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view.zoomMode, 50);  // the smallest step
    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(view.zoomMode, 0);  // 100 % is the fixed zoom
    Settle();
    // Fixed and 100 % name the same zoom, so both items carry the check mark.
    EXPECT_TRUE(Cmd(kIdZoomFixed)->isChecked());
    EXPECT_TRUE(Cmd(kIdZoomStepFirst + 2)->isChecked());

    // Sends a wheel event to the page itself; only the vertical angle is set, and 120 is one notch
    // of an ordinary wheel, turned away from the user.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(5, 5), page->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &e);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(view.zoomMode, 125);
    wheel(-120, Qt::NoModifier);  // scrolling only
    EXPECT_EQ(view.zoomMode, 125);
    // The notch without Ctrl left the mode at 125, so this one leads a single step down to 100 %,
    // which is mode 0.
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(view.zoomMode, 0);

    Cmd(kIdZoomFitPage)->trigger();
    EXPECT_EQ(view.zoomMode, 2);
    // The step commands number upwards from the smallest: the first is 50 %, the one at +2 is 100
    // % and the one at +5 is 200 %. Choosing one also leaves the whole-page fit.
    Cmd(kIdZoomStepFirst + 5)->trigger();
    EXPECT_EQ(view.zoomMode, 200);
    QTest::keyClick(page, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(view.zoomMode, 200);  // the largest step
}

// Space, Ctrl+Enter and the seek keys act from wherever the focus is, but in widgets that use the
// key themselves; a lecture that opens gives the page the focus.
TEST_F(MainFrameTest, LectureKeysWorkFromTheStartAndFromEveryPart) {
    RecordingLecture lecture;
    frame_->SetLectureCommands(&lecture);
    auto* page = new QWidget;
    page->setFocusPolicy(Qt::StrongFocus);
    RecordingView view;
    frame_->SetDisplayView(page, &view);
    auto* tree = new QTreeWidget;
    tree->addTopLevelItem(new QTreeWidgetItem({QString("1")}));
    auto* button = new QPushButton("pressed");
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(tree);
    layout->addWidget(button);
    auto* dock = new QDockWidget;
    dock->setWidget(panel);
    frame_->addDockWidget(Qt::LeftDockWidgetArea, dock);
    frame_->playbackToolBar()->SetTrackControlsEnabled(true);
    ShowActive();
    // The focus starts in the panel, so finding it on the page after the opening proves that the
    // frame moved it there.
    tree->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return tree->hasFocus(); }, std::chrono::seconds(3)));

    // The recorder only notes the path it is given and does not open anything, so the test sets
    // this itself before the call.
    lecture.open = true;  // as the open sequence leaves it
    ASSERT_TRUE(frame_->OpenLecture(dir_.filePath("a.KOB")));
    EXPECT_TRUE(page->hasFocus());
    frame_->UpdateCommandUI();
    QTest::keyClick(page, Qt::Key_Space);
    EXPECT_EQ(lecture.runs, std::vector{LectureCommand::Pause});

    // Counted over all the cases below; only the one with the button may press it, so the total
    // must be 1.
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    struct Case {
        QWidget* focus;
        bool spacePauses;
        bool arrowsSeek;
    };
    CPageSelector* selector = frame_->pageToolBar()->selector();
    frame_->pageToolBar()->SetPageCount(3);
    // Shown so that the selector can take the focus; the bar is hidden until the first lecture,
    // and a hidden widget gets none.
    frame_->pageToolBar()->show();
    QSlider* slider = frame_->playbackToolBar()->slider();
    const Case cases[] = {
        {tree, false, false},     // the list selects with Space and moves with the arrows
        {button, false, true},    // Space presses the button
        {slider, true, false},    // the slider moves with the arrows, Space has no use there
        {selector, true, false},  // the page tabs move with the arrows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->metaObject()->className());
        c.focus->setFocus();
        ASSERT_TRUE(test::WaitUntil([&] { return c.focus->hasFocus(); }, std::chrono::seconds(3)));
        // Emptied after the focus has moved, so each case sees only its own three keys.
        lecture.runs.clear();
        lecture.seeks.clear();
        QTest::keyClick(c.focus, Qt::Key_Space);
        QTest::keyClick(c.focus, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(c.focus, Qt::Key_Right);
        // Ctrl+Enter plays from each of the four widgets. The slider gives pause, play and no
        // seek; the button gives play alone and one seek of 5000.
        std::vector<LectureCommand> want;
        if (c.spacePauses) want.push_back(LectureCommand::Pause);
        want.push_back(LectureCommand::Play);
        EXPECT_EQ(lecture.runs, want);
        EXPECT_EQ(lecture.seeks, c.arrowsSeek ? std::vector<int>{5000} : std::vector<int>{});
    }
    EXPECT_EQ(presses, 1);
}

TEST_F(MainFrameTest, ALectureDroppedOnTheWindowOpens) {
    RecordingLecture lecture;
    frame_->SetLectureCommands(&lecture);
    // Plays both halves of a drop and returns whether the frame accepted the first. The second is
    // sent even after a refusal, so a file of the wrong kind must be turned away there too.
    const auto drop = [&](const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame_.get(), &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame_.get(), &dropped);
        Settle();
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop(dir_.filePath("notes.txt")));
    EXPECT_TRUE(lecture.opened.empty());
    // The ending in small letters is accepted as well; the other lectures in these tests end in
    // ".KOB".
    EXPECT_TRUE(drop(dir_.filePath("강의.kob")));
    EXPECT_EQ(lecture.opened, std::vector<QString>{dir_.filePath("강의.kob")});
}

TEST_F(MainFrameTest, PauseIsCheckedWhilePausedAndHoldHintsShowInTheStatusBar) {
    RecordingLecture lecture;
    lecture.open = true;
    lecture.states[LectureCommand::Pause] = CommandState{true, true};
    frame_->SetLectureCommands(&lecture);
    frame_->UpdateCommandUI();
    EXPECT_TRUE(Cmd(kIdPause)->isChecked());
    auto* button = qobject_cast<QToolButton*>(frame_->playbackToolBar()->widgetForAction(Cmd(kIdPause)));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isChecked());
    // Qt flips a checkable button by itself when it is clicked, so what it shows is settled only
    // by the next update, which takes the state from the lecture.
    button->click();
    EXPECT_EQ(lecture.runs, std::vector{LectureCommand::Pause});
    lecture.states[LectureCommand::Pause] = CommandState{true, false};
    frame_->UpdateCommandUI();
    EXPECT_FALSE(button->isChecked());

    ShowActive();
    QStringList told;
    // Collects each text the frame announces. Three hints are given below but two are expected:
    // repeating the hint already shown announces nothing, and taking it away announces an empty
    // text.
    QObject::connect(frame_.get(), &CMainFrame::holdHintChanged, [&](const QString& t) { told << t; });
    EXPECT_TRUE(frame_->holdPane()->isHidden());
    frame_->ShowHoldHint("웹 페이지 Ctrl+Space");
    EXPECT_TRUE(frame_->holdPane()->isVisible());
    EXPECT_EQ(frame_->holdPane()->text(), "웹 페이지 Ctrl+Space");
    frame_->ShowHoldHint("웹 페이지 Ctrl+Space");
    frame_->ShowHoldHint(QString());
    EXPECT_TRUE(frame_->holdPane()->isHidden());
    EXPECT_EQ(told, QStringList({"웹 페이지 Ctrl+Space", ""}));
}

TEST_F(MainFrameTest, HandOverBringsTheFrameBackAndOpensTheWaitingPath) {
    RecordingLecture lecture;
    frame_->SetLectureCommands(&lecture);
    Show();
    frame_->showMinimized();
    Settle();
    // The path must be in the file before the message is posted, as the message carries only
    // whether there is one: 1 in its first value tells the frame to read the file.
    ASSERT_TRUE(WriteHandoverFile(frame_->startup().handoverFilePath, "/강의/경제 1.KOB"));
    PostWindowMessage(frame_.get(), WM_PLAYER_HANDOVER, 1, 0);
    // Bringing the window back and opening the lecture take several events, so the result is
    // awaited for up to 3 s.
    ASSERT_TRUE(test::WaitUntil([&] { return !lecture.opened.empty(); }, std::chrono::seconds(3)));
    EXPECT_EQ(lecture.opened, std::vector<QString>({"/강의/경제 1.KOB"}));
    EXPECT_FALSE(frame_->isMinimized());
    EXPECT_TRUE(frame_->isVisible());

    // Without a path only the window comes back; the file is not read.
    PostWindowMessage(frame_.get(), WM_PLAYER_HANDOVER, 0, 0);
    Settle();
    EXPECT_EQ(lecture.opened.size(), 1u);

    // A file that cannot be read opens nothing.
    QFile::remove(frame_->startup().handoverFilePath);
    PostWindowMessage(frame_.get(), WM_PLAYER_HANDOVER, 1, 0);
    Settle();
    EXPECT_EQ(lecture.opened.size(), 1u);
}

// Each way out asks about the memo once, closes the open lecture and deletes the cover picture.
TEST_F(MainFrameTest, EveryWayOutTakesTheSameClosePath) {
    for (Way way : {ExitCommand, SysCommand, CloseBox}) {
        SCOPED_TRACE(way);
        // A frame that has closed is not used again. Each round starts with a new one, and the
        // first replaces the frame that the framework's own call made.
        SetUp();
        RecordingLecture lecture;
        RecordingMemo memo;
        lecture.open = true;
        frame_->SetLectureCommands(&lecture);
        frame_->SetMemoPanes(nullptr, nullptr, &memo);
        Show();
        // Noted while the frame is open, so that the same path can be looked for after the
        // closing.
        const QString cover = frame_->coverPicturePath();
        ASSERT_TRUE(QFile::exists(cover));
        Leave(way);
        EXPECT_FALSE(frame_->isVisible());
        EXPECT_TRUE(frame_->exiting());
        EXPECT_EQ(memo.prompts, 1);
        EXPECT_EQ(lecture.closes, 1);
        EXPECT_FALSE(QFile::exists(cover));
        // The recorders end with this round, but the frame lives until the next SetUp replaces it,
        // so it has to let go of them here.
        frame_->SetLectureCommands(nullptr);
        frame_->SetMemoPanes(nullptr, nullptr, nullptr);
    }
}

// A memo question answered Cancel keeps the window, the lecture and the cover picture; the next
// attempt asks again.
TEST_F(MainFrameTest, ACancelledMemoQuestionKeepsTheProgramOpen) {
    for (Way way : {ExitCommand, SysCommand, CloseBox}) {
        SCOPED_TRACE(way);
        SetUp();
        RecordingLecture lecture;
        RecordingMemo memo;
        // The recorder's answer to the question: false stands for Cancel and stops the closing
        // before the lecture is touched.
        memo.goOn = false;
        lecture.open = true;
        frame_->SetLectureCommands(&lecture);
        frame_->SetMemoPanes(nullptr, nullptr, &memo);
        Show();
        Leave(way);
        EXPECT_TRUE(frame_->isVisible());
        EXPECT_FALSE(frame_->exiting());
        EXPECT_EQ(memo.prompts, 1);
        EXPECT_EQ(lecture.closes, 0);
        EXPECT_TRUE(QFile::exists(frame_->coverPicturePath()));
        // The same frame is left a second time. The memo has then been asked twice, but the
        // lecture is closed once, since the cancelled attempt did not reach it.
        memo.goOn = true;
        Leave(way);
        EXPECT_FALSE(frame_->isVisible());
        EXPECT_EQ(memo.prompts, 2);
        EXPECT_EQ(lecture.closes, 1);
        frame_->SetLectureCommands(nullptr);
        frame_->SetMemoPanes(nullptr, nullptr, nullptr);
    }
}

TEST_F(MainFrameTest, CoverPictureIsTheBuiltInJpeg) {
    const QString cover = frame_->coverPicturePath();
    ASSERT_FALSE(cover.isEmpty());
    EXPECT_TRUE(cover.startsWith(QDir::tempPath()));
    QImage image;
    // Naming the format makes the loading fail for a picture of another kind, whatever the file is
    // called.
    ASSERT_TRUE(image.load(cover, "JPG"));
    EXPECT_EQ(image.size(), QSize(800, 600));
    // The frame is destroyed here without having been closed, and the picture must go on this path
    // as well. Its path was copied above, since the frame can no longer be asked.
    frame_.reset();
    EXPECT_FALSE(QFile::exists(cover));
}

TEST_F(MainFrameTest, ScreenshotOfTheMainWindow) {
    RecordingLecture lecture;
    lecture.open = true;
    frame_->SetLectureCommands(&lecture);
    frame_->resize(1000, 700);
    frame_->SetDocumentTitle("demo");
    frame_->ShowPageToolBar();
    frame_->pageToolBar()->SetPageCount(5);
    frame_->pageToolBar()->ShowPage(2);
    frame_->playbackToolBar()->SetLength(3725700);
    frame_->playbackToolBar()->SetPosition(1234567);
    frame_->playbackToolBar()->SetTrackControlsEnabled(true);
    Show();
    Cmd(kIdMemo)->trigger();
    Settle();
    // Gives layout and painting time to finish after the memo has opened, so the picture shows the
    // window at rest.
    QTest::qWait(100);
    const QImage shot = frame_->grab().toImage();
    const QString path = QDir(test::BuiltProgram("..")).absoluteFilePath("app_main_frame.png");
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("main window screenshot: %s\n", qPrintable(path));
    // The upper pane is the white stand-in for the view.
    const QPoint inView = frame_->outerSplitter()->mapTo(frame_.get(), QPoint(50, 50));
    // The picture is in device pixels: at a ratio of 2, the point (60, 200) in the frame is the
    // pixel (120, 400).
    EXPECT_EQ(shot.pixelColor(inView * shot.devicePixelRatio()), QColor(Qt::white));
}

}  // namespace
}  // namespace halvio
