// upkeeper by keys alone: in its dialog and its About box Tab stays on the one button each has
// (nothing else takes the focus, nothing holds it), both ways, and that button, the default one,
// shows that it has the focus once the keys have moved it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include "focus_walk.h"
#include "platform/ui/accessible_names.h"
#include "platform/ui/ui.h"
#include "upkeeper/about_dlg.h"
#include "upkeeper/upkeeper_dlg.h"

namespace halvio {
namespace {

TEST(UpkeeperFocus, EachWindowsButtonHoldsTheFocusVisibly) {
    UiScript ui;
    // As upkeeper's main does.
    ShowButtonFocus();
    CUpkeeperDlg::Config config;
    config.settings.updateHost.clear();  // no server is asked
    CUpkeeperDlg dialog(config);
    CAboutDlg about;
    auto* start = dialog.findChild<QPushButton*>(QString::number(CUpkeeperDlg::kButtonId));
    auto* ok = about.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    struct Case {
        QWidget* window;
        QPushButton* button;
    };
    for (const Case& c : {Case{&dialog, start}, Case{&about, ok}}) {
        SCOPED_TRACE(c.window->windowTitle().toStdString());
        ASSERT_TRUE(test::ShowActive(c.window));
        ASSERT_TRUE(test::WaitUntil([&] { return c.button->hasFocus(); }, std::chrono::seconds(20)));
        for (bool forward : {true, false}) {
            const test::TabWalk walk = test::WalkByTab(forward);
            EXPECT_TRUE(walk.closed);
            EXPECT_EQ(walk.order, std::vector<QWidget*>{c.button});
        }
        EXPECT_TRUE(test::ShowsFocus(c.button));
        c.window->hide();
    }
}

}  // namespace
}  // namespace halvio
