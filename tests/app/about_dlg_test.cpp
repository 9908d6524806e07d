/*
 * Checks the about box both on its own and as the main frame's command opens it. The fixture puts
 * a hook in place of the shell's opening of addresses, so a click on the link is recorded in a
 * list that the tests then inspect. Two tests build the dialog directly with a known build number
 * and address; the third saves an address in the settings and reads the texts back while the
 * dialog is modal.
 */
#include "player/app/about_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/ui/ui.h"
#include "player/app/command_ids.h"
#include "player/app/main_frame.h"
#include "test_support.h"

namespace halvio {
namespace {

class AboutDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetShellOpenHook([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
    }
    // The hook captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetShellOpenHook(nullptr); }

    std::vector<QUrl> opened_;
};

TEST_F(AboutDlgTest, ShowsTheBuildAndTheAddressOnWhite) {
    CAboutDlg about(19, "https://lectures.example.org/", nullptr);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.buildText()->text(), "Build 19");
    EXPECT_EQ(about.linkText()->text(), "https://lectures.example.org/");
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    const QImage shot = about.grab().toImage();
    const QString path = QDir(test::BuiltProgram("..")).absoluteFilePath("app_about_box.png");
    // Saved before the colour check, so the picture is there to look at when that check fails.
    ASSERT_TRUE(shot.save(path));
    std::printf("about box screenshot: %s\n", qPrintable(path));
    const QPoint lowerLeft(5, about.height() - 5);
    // The point is in the dialog's logical pixels while the grabbed image has device pixels: at a
    // ratio of 2, (5, 195) is read at (10, 390).
    EXPECT_EQ(shot.pixelColor(lowerLeft * shot.devicePixelRatio()), QColor(Qt::white));
}

TEST_F(AboutDlgTest, TheAddressOpensAndAnyOtherClickCloses) {
    CAboutDlg about(19, "https://lectures.example.org/", nullptr);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.linkText(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl("https://lectures.example.org/"));
    EXPECT_TRUE(about.isVisible());

    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));  // on the bitmap
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    // Still one address: the click that closed the dialog opened nothing.
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(AboutDlgTest, TheAboutCommandShowsTheConfiguredAddress) {
    Settings settings = Settings::Load();
    settings.makerWebAddress = "https://maker.example.net/halvio";
    // The frame below gets default startup values, so the address has to travel through the saved
    // settings.
    ASSERT_TRUE(settings.Save());
    // The dialog may be the last visible window, and closing it must not make the application
    // quit.
    QApplication::setQuitOnLastWindowClosed(false);
    UiScript ui;
    CMainFrame frame{StartupValues{}};
    QString build, link;
    // Must be queued before the trigger, which doesn't return until the modal dialog closes; the
    // timer fires inside the dialog's own event loop. If no about box is active then, both strings
    // stay empty and the checks at the end fail.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (!about) return;
        build = about->buildText()->text();
        link = about->linkText()->text();
        about->okButton()->click();
    });
    frame.commandAction(kIdAppAbout)->trigger();
    EXPECT_EQ(build, "Build 19");
    EXPECT_EQ(link, "https://maker.example.net/halvio");
}

}  // namespace
}  // namespace halvio
