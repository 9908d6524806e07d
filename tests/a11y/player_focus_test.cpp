// The player gone through by keys alone: Tab meets every control of the main window, the memo pad
// and the quiz dialog in the order of their layout and comes back where it started, Shift+Tab goes
// the same way back, and the control with the focus is drawn so that it can be seen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <memory>

#include "../app/app_test_util.h"
#include "focus_walk.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/ui/accessible_names.h"
#include "platform/ui/ui.h"
#include "player/app/command_ids.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/registration.h"
#include "player/app/start_options.h"
#include "player/holds/quiz_dlg.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

class PlayerFocus : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        // The caret stays drawn: a blink must not decide whether the focus is seen.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
        const QJsonObject row{{"time", "00:00:01.0"}, {"kind", 5}, {"rect", QJsonArray{10, 10, 60, 40}}};
        const QJsonObject lecture{
            {"folder", "키로 다니는 강의"},
            {"contents", QJsonArray{QJsonObject{{"text", "첫 쪽"}, {"page", 1}},
                                    QJsonObject{{"text", "둘째 쪽"}, {"page", 2}}}},
            {"pages", QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{row}}},
                                 QJsonObject{{"start", "00:00:20.0"}, {"rows", QJsonArray{row}}}}}};
        test::WriteFile(dir_.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        archive_ = dir_.filePath("keys.KOB");
        const test::ToolRun build =
            test::RunTool("halvio", {"build", dir_.filePath("lecture.json"), archive_});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
    }
    void TearDown() override {
        if (app_) app_->mainFrame()->close();
        app_.reset();
    }

    QTemporaryDir dir_;
    ScopedEnv registry_{"HALVIO_REGISTRY", dir_.filePath("registry.ini")};
    ScopedEnv settings_{"HALVIO_SETTINGS", dir_.filePath("settings.ini")};
    ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath("data")};
    ScopedEnv state_{"XDG_STATE_HOME", dir_.filePath("state")};
    ScopedEnv unattended_{"HALVIO_UI_SCRIPT", "auto"};
    UiScript ui_;
    QString archive_;
    QElapsedTimer clock_;
    std::unique_ptr<CHalvioPlayerApp> app_;
};

TEST_F(PlayerFocus, TabGoesThroughTheMainWindowAndShowsWhereItIs) {
    clock_.start();
    app_ = std::make_unique<CHalvioPlayerApp>(clock_);
    StartOptions options;
    options.fileToOpen = archive_;
    ASSERT_TRUE(app_->InitInstance(options));
    CMainFrame* frame = app_->mainFrame();
    // Wide enough for every box of the memo's tool bar.
    frame->resize(1200, 800);
    ASSERT_TRUE(test::ShowActive(frame));
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }, 20s));
    QWidget* view = QApplication::focusWidget();
    frame->commandAction(kIdMemo)->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() != view; }, 20s));
    QWidget* memo = QApplication::focusWidget();
    ASSERT_EQ(memo->accessibleName(), "메모장");
    view->setFocus(Qt::TabFocusReason);

    // The lecture's own parts first: the page, the memo's boxes and the memo beneath it; then the
    // page tabs on the bar above, then the panel beside them, its tabs and the contents. The memo,
    // which takes Tab as a character, is left by Ctrl+Tab.
    const test::TabWalk forward = test::WalkByTab(true);
    EXPECT_TRUE(forward.closed);
    const QStringList names = test::Describe(forward.order);
    ASSERT_EQ(names.size(), 8) << names.join(" | ").toStdString();
    EXPECT_EQ(forward.order[0], view);
    EXPECT_EQ(names.mid(1, 4), QStringList({"글꼴", "글자 크기", "글자 색", "메모장"}));
    EXPECT_EQ(forward.order[4], memo);
    EXPECT_EQ(forward.order[5], static_cast<QWidget*>(frame->pageToolBar()->selector()));
    EXPECT_TRUE(qobject_cast<QTabBar*>(forward.order[6]));
    EXPECT_EQ(names[7], "강의목차");
    const test::TabWalk back = test::WalkByTab(false);
    EXPECT_TRUE(back.closed);
    EXPECT_EQ(test::Describe(back.order), test::Describe(test::Reversed(forward)));
    for (QWidget* w : forward.order) {
        w->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(test::ShowsFocus(w)) << test::Describe({w}).join("").toStdString();
    }
}

// The controls a user reaches by Tab, top down and left to right as they are placed.
std::vector<QWidget*> InReadingOrder(const QWidget& window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) out.push_back(w);
    std::sort(out.begin(), out.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    return out;
}

// A closed walk told from another of its widgets: Tab goes round, so any may be the first.
std::vector<QWidget*> From(const std::vector<QWidget*>& cycle, QWidget* first) {
    std::vector<QWidget*> out(cycle);
    const auto at = std::find(out.begin(), out.end(), first);
    if (at != out.end()) std::rotate(out.begin(), at, out.end());
    return out;
}

QuizData Quiz(std::int32_t kind) {
    QuizData q;
    q.questionKind = kind;
    q.correct = {0, 1, 0, 0, 0};
    q.question = Utf8ToCp949("태양계에서 가장 큰 행성은 어느 것입니까?");
    for (std::size_t i = 0; i < q.choices.size(); ++i)
        q.choices[i] = Utf8ToCp949("보기 ") + std::to_string(i + 1);
    return q;
}

TEST(QuizFocus, TabGoesThroughEachKindOfQuizInItsLayoutAndShowsWhereItIs) {
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // As the player's main does: the default button, the check button, shows the focus too.
    ShowButtonFocus();
    UiScript ui;
    const struct {
        const char* name;
        std::int32_t kind;
        int controls;  // the choices, the answer box or O and X, and the check button
    } cases[] = {{"choices", 0, 6}, {"short answer", 1, 2}, {"O or X", 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQuizDlg dialog(Quiz(c.kind), {});
        ASSERT_TRUE(test::ShowActive(&dialog));
        ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }, 20s));
        const std::vector<QWidget*> layout = InReadingOrder(dialog);
        ASSERT_EQ(layout.size(), size_t(c.controls)) << test::Describe(layout).join(" | ").toStdString();
        const test::TabWalk forward = test::WalkByTab(true);
        EXPECT_TRUE(forward.closed);
        EXPECT_EQ(test::Describe(From(forward.order, layout.front())), test::Describe(layout));
        const test::TabWalk back = test::WalkByTab(false);
        EXPECT_TRUE(back.closed);
        EXPECT_EQ(test::Describe(back.order), test::Describe(test::Reversed(forward)));
        for (QWidget* w : layout) {
            w->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(test::ShowsFocus(w)) << test::Describe({w}).join("").toStdString();
        }
    }
}

}  // namespace
}  // namespace halvio
