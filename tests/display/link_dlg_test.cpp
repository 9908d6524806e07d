/*
 * Checks the dialog that shows a page linked from a lecture: how the link text becomes a path
 * inside the lecture folder, the window's size and place, and the ways the dialog ends. The
 * fixture writes one page inside the lecture folder and one beside it, and each test opens a
 * CLinkDlg on that folder. Pages load asynchronously, so the tests watch the browser through
 * WaitUntil, or from a timer while exec blocks.
 */
#include "player/display/link_dlg.h"

#include "player/display/lecture_scheme.h"
#include "player/display/web_browser2.h"
#include "player/display/web_profiles.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

class LinkDlgTest : public ::testing::Test {
protected:
    // The second file really exists one level above the lecture folder. A link that climbed out
    // would therefore find something, and an empty result cannot be put down to a missing file.
    void SetUp() override {
        lecture_ = dir_.filePath("lecture");
        test::WriteFile(lecture_ + "/Pages/Index.html", "<html><head><title>index</title></head></html>");
        test::WriteFile(dir_.filePath("secret.html"), "<html><head><title>secret</title></head></html>");
    }
    // No test uses web_ directly, but as a fixture member it is created before the dialogs and
    // outlives them, since they are locals of the test bodies.
    CWebProfiles web_;
    QTemporaryDir dir_;
    QString lecture_;
};

// Links were written on a file system that ignores case and separates with '\'; a link never
// reaches outside the lecture folder.
TEST_F(LinkDlgTest, LinkIsLookedUpInsideTheLectureFolder) {
    struct Case {
        const char* link;
        const char* shown;  // relative to the lecture folder; null: nothing shown
    };
    // A missing file still gets a path, in the link's own spelling. A link with a scheme is
    // refused whatever follows it: FILE:Pages/Index.html would otherwise name a page that exists
    // in the folder.
    const Case cases[] = {
        {"Pages\\Index.html", "Pages/Index.html"},
        {"pages\\INDEX.HTML", "Pages/Index.html"},
        {"pages/index.html", "Pages/Index.html"},
        {"Pages\\missing.html", "Pages/missing.html"},  // the browser's own page for a missing file
        {"..\\secret.html", nullptr},
        {"Pages\\..\\..\\secret.html", nullptr},
        {"/etc/passwd", nullptr},
        {"file:///etc/passwd", nullptr},
        {"FILE:Pages/Index.html", nullptr},
        {"https://example.org/", nullptr},
    };
    for (const Case& c : cases) {
        CLinkDlg dlg(lecture_, QString::fromLatin1(c.link));
        ASSERT_NE(dlg.browser(), nullptr);
        // The path is settled in the constructor and can be compared at once; the browser's
        // address follows only after events have run.
        if (c.shown) {
            // Through the lecture's own scheme, never as a local file.
            EXPECT_EQ(dlg.pagePath(), lecture_ + "/" + c.shown) << c.link;
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const QUrl url = dlg.browser()->url();
                    return url.scheme() == kLectureScheme && url.path() == QString("/") + c.shown;
                },
                60s))
                << c.link << " shows " << dlg.browser()->url().toString().toStdString();
        } else {
            EXPECT_TRUE(dlg.pagePath().isEmpty()) << c.link;
            // There is no event for a page that does not load, so events are processed for 200 ms
            // before the address is checked to be still empty.
            WaitUntil([] { return false; }, 200ms);
            EXPECT_TRUE(dlg.browser()->url().isEmpty()) << c.link;
        }
    }
}

TEST_F(LinkDlgTest, WindowHasTheLinkSizeAndIsCentred) {
    CLinkDlg dlg(lecture_, "Pages\\Index.html", 500, 320);
    EXPECT_EQ(dlg.windowTitle(), "하이퍼링크");
    EXPECT_TRUE(dlg.isModal());
    EXPECT_EQ(dlg.size(), QSize(500, 320));
    EXPECT_EQ(dlg.browser()->parentWidget(), &dlg);
    dlg.show();
    EXPECT_TRUE(WaitUntil([&] { return dlg.browser()->geometry() == dlg.rect(); }, 5s));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The title bar counts towards the height when centring. In a 1920 x 1040 area with a 30 pixel
    // caption, the position would be (710, (1040 - 320 - 30) / 2 = 345).
    const int caption = dlg.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &dlg);
    EXPECT_EQ(dlg.pos(),
              QPoint(area.x() + (area.width() - 500) / 2, area.y() + (area.height() - 320 - caption) / 2));

    CLinkDlg defaults(lecture_, "Pages\\Index.html");
    EXPECT_EQ(defaults.size(), QSize(400, 300));
}

// The page closes its own window (a "close" button in the page): the dialog ends as with OK.
TEST_F(LinkDlgTest, DialogClosesWhenThePageClosesItsWindow) {
    test::WriteFile(lecture_ + "/close.html",
                    "<html><head><title>closing</title></head><body>"
                    "<script>window.addEventListener('load', function () {"
                    "  setTimeout(function () { window.close(); }, 200); });</script></body></html>");
    CLinkDlg dlg(lecture_, "close.html");
    bool timedOut = false;
    // exec blocks until the dialog ends, so the guard must be running beforehand. If the page
    // never closes itself, it rejects the dialog after 60 s and the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        dlg.reject();
    });
    guard.start(60000);
    const int result = dlg.exec();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dlg.browser(), nullptr);
}

// Without the page asking, the dialog stays until the user closes it.
TEST_F(LinkDlgTest, DialogStaysWhileThePageIsShown) {
    CLinkDlg dlg(lecture_, "Pages\\Index.html");
    // The zero timer fires once exec has started its event loop, so the checks run while the
    // dialog is open. The title shows that the page has loaded, and the further 300 ms give an
    // unwanted close time to happen. The reject at the end is what lets exec return.
    QTimer::singleShot(0, &dlg, [&] {
        WaitUntil([&] { return dlg.browser() && dlg.browser()->title() == "index"; }, 60s);
        WaitUntil([] { return false; }, 300ms);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NE(dlg.browser(), nullptr);
        dlg.reject();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace halvio
