// Long lectures in the whole player, in this process: 8,000 pages open within a bound and are all
// reachable, and a lecture whose page files are missing shows three messages and a count, not a
// box per page. The archives are written member by member (the packer holds 256 files at most):
// the lecture file compressed, the page files as they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

#include "app_test_util.h"
#include "kob_test_util.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/registration.h"
#include "player/app/start_options.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "player/panels/lecture_info_dlg.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ScopedEnv;

// A lecture of `pages` pages with a contents entry for each; the first `present` page files are
// in the archive, each with its page record, a rectangle and, from the second page on, the page's
// start 10 s after the one before.
QByteArray LongLecture(int pages, int present) {
    LectureFileWriter lecture;
    lecture.pageCount = pages;
    for (int p = 1; p <= pages; ++p)
        lecture.contents.push_back({Utf8ToCp949("쪽 " + std::to_string(p)), p, {}});
    std::vector<test::RawMember> members{{"lecture.qlz", test::Gzip(lecture.Bytes()), std::nullopt}};
    for (int p = 1; p <= present; ++p) {
        PageFileWriter page;
        const int s = (p - 1) * 10;
        page.Add<CPageObject>(QString("%1:%2:%3.0")
                                  .arg(s / 3600, 2, 10, QChar('0'))
                                  .arg(s / 60 % 60, 2, 10, QChar('0'))
                                  .arg(s % 60, 2, 10, QChar('0'))
                                  .toStdString());
        page.Add<CRectObject>().record().rect = {10, 10, 110, 60};
        members.push_back({QString("page%1.qvo").arg(p).toLatin1(), page.Bytes(), std::nullopt});
    }
    return test::RawArchive("long", members);
}

class ManyPages : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        clock_.start();
        Registry registry;
        ASSERT_TRUE(RegisterFileType(registry, test::BuiltProgram("HalvioPlayer"), nullptr));
        app_ = std::make_unique<CHalvioPlayerApp>(clock_);
        ASSERT_TRUE(app_->InitInstance(StartOptions{}));
        frame_ = app_->mainFrame();
        ASSERT_NE(frame_, nullptr);
        QApplication::processEvents();
        ui_.Clear();
    }
    void TearDown() override {
        if (frame_) frame_->CloseLecture();
        app_.reset();
    }

    QString Write(const QString& name, const QByteArray& archive) {
        const QString path = dir_.filePath(name);
        test::WriteFile(path, archive);
        return path;
    }
    CPageToolBar* pages() const { return frame_->pageToolBar(); }

    QTemporaryDir dir_;
    ScopedEnv registry_{"HALVIO_REGISTRY", dir_.filePath("registry.ini")};
    ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath("data")};
    ScopedEnv unattended_{"HALVIO_UI_SCRIPT", "auto"};
    UiScript ui_;
    QElapsedTimer clock_;
    std::unique_ptr<CHalvioPlayerApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(ManyPages, EightThousandPagesOpenWithinABoundAndAreAllReachable) {
    const QString archive = Write("long.KOB", LongLecture(8000, 8000));
    QElapsedTimer open;
    open.start();
    ASSERT_TRUE(frame_->OpenLecture(archive));
    QApplication::processEvents();
    // About a second here in a release build; a minute once, when every tab was laid out anew.
    EXPECT_LT(open.elapsed(), 30000);
    EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.messageTexts().join('\n').toStdString();

    ASSERT_EQ(pages()->selector()->count(), 8000);
    EXPECT_EQ(pages()->CurrentPage(), 0);
    auto* panel = frame_->panelBar()->findChild<CLectureInfoDlg*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->contentsTree()->topLevelItemCount(), 8000);

    // The last page is one page jump away, by its tab as by the contents.
    emit pages()->pageChosen(7999);  // as a click on its tab tells
    QApplication::processEvents();
    EXPECT_EQ(pages()->CurrentPage(), 7999);
    const QRect tab = pages()->selector()->tabRect(7999);
    EXPECT_TRUE(pages()->selector()->rect().contains(tab.center()));
    ASSERT_NE(panel->contentsTree()->currentItem(), nullptr);
    EXPECT_EQ(panel->contentsTree()->currentItem()->text(0), "쪽 8000");
}

TEST_F(ManyPages, MissingPageFilesShowThreeMessagesAndHowManyMore) {
    const QString archive = Write("hollow.KOB", LongLecture(8000, 1));
    ASSERT_TRUE(frame_->OpenLecture(archive));
    QApplication::processEvents();
    const QStringList boxes = ui_.messageTexts();
    ASSERT_EQ(boxes.size(), 4) << boxes.join('\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(boxes[i].endsWith(QString("/page%1.qvo을(를) 열지 못하였습니다.").arg(i + 2)))
            << boxes[i].toStdString();
    }
    EXPECT_EQ(boxes[3], "그 밖에 7996개 페이지를 읽을 수 없습니다.");
    EXPECT_EQ(pages()->selector()->count(), 8000);  // the lecture still opens with all its pages
}

}  // namespace
}  // namespace halvio
