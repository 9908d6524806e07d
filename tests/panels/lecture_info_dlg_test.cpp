/*
 * Exercises the lecture panel without opening a video: its labels, contents tree, swallowed keys,
 * layout pass and the picture in its video area. One fixture gives each test a fresh panel, and a
 * derived one adds temporary folders with solid-colour pictures, so a single pixel of a grab tells
 * which picture was drawn. Contents go in as code page 949 titles with pages counted from 1, and a
 * double-clicked entry comes back through a signal as an index counted from 0. Tests that depend
 * on real geometry, clicks or keys show the panel or its host window first.
 */
#include "player/panels/lecture_info_dlg.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// The literals here are UTF-8, while the panel takes its titles in code page 949, so each one is
// converted on the way in.
ContentsEntry Entry(const char* utf8, int page, std::vector<ContentsEntry> children = {}) {
    return ContentsEntry{Utf8ToCp949(utf8), page, std::move(children)};
}

// 1장 (1) > 1.1 (2) > 1.1.1 (3); 1장 > 1.2 (4); 2장 (5) > 2.1 (3)
std::vector<ContentsEntry> SampleContents() {
    // Page 3 occurs twice on purpose. Depth-first order meets 1.1.1 before 2.1, whereas a search
    // level by level would find 2.1 first, so the selection test can tell the two apart.
    return {Entry("1장 전기장", 1, {Entry("1.1 전하", 2, {Entry("1.1.1 쿨롱", 3)}), Entry("1.2 전위", 4)}),
            Entry("2장 자기장", 5, {Entry("2.1 다시 쿨롱", 3)})};
}

class LectureInfoDlgTest : public ::testing::Test {
protected:
    void Show(QSize size = QSize(300, 600)) {
        // The size is set before showing, so the first layout already works with it.
        panel_.resize(size);
        panel_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel_));
    }
    QTreeWidget* tree() { return panel_.contentsTree(); }

    CLectureInfoDlg panel_;
};

TEST_F(LectureInfoDlgTest, LabelsShowTheLectureAndGoBareAfterwards) {
    EXPECT_EQ(panel_.infoGroup()->title(), "강의정보");
    EXPECT_EQ(panel_.subjectLabel()->text(), "과목명 :");
    EXPECT_EQ(panel_.courseLabel()->text(), "강좌명 :");
    EXPECT_EQ(panel_.instructorLabel()->text(), "강사명 :");
    EXPECT_EQ(panel_.dateLabel()->text(), "저작일 :");
    ASSERT_EQ(panel_.tabs()->count(), 1);
    EXPECT_EQ(panel_.tabs()->tabText(0), "목차");
    EXPECT_EQ(panel_.tabs()->tabPosition(), QTabWidget::South);

    // One minute before midnight, a shift forward by even a minute would print 2004-03-08. Month 3
    // and day 7 also need their leading zeros.
    panel_.SetLectureInfo("전자기학", "제3강 가우스 법칙", "김교수",
                          QDateTime(QDate(2004, 3, 7), QTime(23, 59)));
    EXPECT_EQ(panel_.subjectLabel()->text(), "과목명 : 전자기학");
    EXPECT_EQ(panel_.courseLabel()->text(), "강좌명 : 제3강 가우스 법칙");
    EXPECT_EQ(panel_.instructorLabel()->text(), "강사명 : 김교수");
    EXPECT_EQ(panel_.dateLabel()->text(), "저작일 : 2004-03-07");

    // The date is the local one of the authoring time.
    const QDateTime utc(QDate(2010, 12, 31), QTime(12, 0), Qt::UTC);
    panel_.SetLectureInfo("", "", "", utc);
    // The expected date is worked out in the zone of the machine running the test. Noon UTC on 31
    // December is already 1 January 2011 in a zone twelve hours ahead.
    const QDate local = utc.toLocalTime().date();
    EXPECT_EQ(panel_.dateLabel()->text(),
              QString::asprintf("저작일 : %d-%02d-%02d", local.year(), local.month(), local.day()));

    panel_.ResetLectureInfo();
    EXPECT_EQ(panel_.subjectLabel()->text(), "과목명 :");
    EXPECT_EQ(panel_.dateLabel()->text(), "저작일 :");
    EXPECT_EQ(panel_.infoGroup()->title(), "강의정보");
}

TEST_F(LectureInfoDlgTest, ContentsTreeFollowsTheNestedEntries) {
    panel_.FillContents(SampleContents());
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* first = tree()->topLevelItem(0);
    EXPECT_EQ(first->text(0), "1장 전기장");
    // The item keeps the page as it was given, counted from 1; the step down to an index happens
    // only when the page is asked for.
    EXPECT_EQ(first->data(0, Qt::UserRole).toInt(), 1);
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->text(0), "1.1 전하");
    ASSERT_EQ(first->child(0)->childCount(), 1);
    EXPECT_EQ(first->child(0)->child(0)->text(0), "1.1.1 쿨롱");
    EXPECT_EQ(first->child(0)->child(0)->data(0, Qt::UserRole).toInt(), 3);
    EXPECT_EQ(first->child(1)->text(0), "1.2 전위");
    EXPECT_EQ(tree()->topLevelItem(1)->child(0)->text(0), "2.1 다시 쿨롱");
    // Entries with children must start open. The double-click test relies on this too, because an
    // item under a collapsed parent has no rectangle to click.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        if ((*it)->childCount() > 0) {
            EXPECT_TRUE((*it)->isExpanded()) << (*it)->text(0).toStdString();
        }
    }

    // Filling again replaces the entries; clearing empties the tree.
    panel_.FillContents({Entry("only", 7)});
    // One entry and not three: the two top-level entries of the sample are gone.
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    panel_.ClearContents();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

TEST_F(LectureInfoDlgTest, DoubleClickAsksForTheEntrysPage) {
    Show();
    QSignalSpy chosen(&panel_, &CLectureInfoDlg::ContentsPageChosen);
    // A double click as the window system delivers it: press, release, double click, release.
    auto doubleClick = [this](QPoint at) {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, at);
    };
    // An empty tree: nothing happens.
    doubleClick(QPoint(20, 10));
    // The condition never holds, so this is a plain wait that gives an unwanted signal time to
    // arrive.
    WaitUntil([] { return false; }, 50ms);
    EXPECT_EQ(chosen.count(), 0);

    panel_.FillContents(SampleContents());
    QTreeWidgetItem* deep = tree()->topLevelItem(0)->child(0)->child(0);
    // The rectangle is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the tree.
    doubleClick(tree()->visualItemRect(deep).center());
    ASSERT_TRUE(WaitUntil([&] { return chosen.count() == 1; }, 2s));
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);  // page 3, index 2

    // This entry has children of its own and still asks for its page like a leaf does: page 5
    // gives index 4.
    QTreeWidgetItem* last = tree()->topLevelItem(1);
    doubleClick(tree()->visualItemRect(last).center());
    ASSERT_TRUE(WaitUntil([&] { return chosen.count() == 2; }, 2s));
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 4);
}

TEST_F(LectureInfoDlgTest, SelectingAPageSelectsItsFirstEntryDepthFirst) {
    panel_.SelectContentsEntry(1);  // empty tree
    EXPECT_EQ(tree()->currentItem(), nullptr);

    panel_.FillContents(SampleContents());
    panel_.SelectContentsEntry(3);  // 1.1.1 comes before 2.1 in depth-first order
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->text(0), "1.1.1 쿨롱");
    // In Qt the current item and the selected items are separate states, so both are checked.
    EXPECT_TRUE(tree()->currentItem()->isSelected());
    panel_.SelectContentsEntry(5);
    EXPECT_EQ(tree()->currentItem()->text(0), "2장 자기장");
    // Page 4 stands before page 5 in the tree, so finding it shows that the search does not
    // continue from the current entry.
    panel_.SelectContentsEntry(4);
    EXPECT_EQ(tree()->currentItem()->text(0), "1.2 전위");
    panel_.SelectContentsEntry(99);  // no such page: the selection stays
    EXPECT_EQ(tree()->currentItem()->text(0), "1.2 전위");
}

// Hosted in a window as in the docking bar: Enter and Escape neither close the panel nor reach the
// window's shortcuts. A plain dialog in the same place is closed by Escape, and its Escape reaches
// the shortcut. Keys go through the window, as typed keys do.
TEST_F(LectureInfoDlgTest, EnterAndEscapeAreSwallowed) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Created without a parent; adding it to the layout below hands it to the window, which
    // deletes it.
    auto* panel = new CLectureInfoDlg;
    // The widget flag embeds the dialog instead of making it a window of its own. It is the
    // counter-check: it proves that the keys really arrive, without which the panel would pass
    // even if no key were delivered.
    auto* plain = new QDialog(nullptr, Qt::Widget);
    auto* plainChild = new QTreeWidget(plain);
    layout->addWidget(panel);
    layout->addWidget(plain);
    window.resize(300, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));  // shortcuts work in the active window only
    // The native window exists only once the widget has been shown, so the handle is fetched after
    // that.
    QWindow* handle = window.windowHandle();
    QSignalSpy finished(panel, &QDialog::finished);
    panel->FillContents(SampleContents());

    // Other tests' windows on the same display may take the activation meanwhile: each key goes
    // to the window active again.
    auto focus = [&](QWidget* target) {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        target->setFocus();
    };
    auto pressAll = [&] {
        // With the focus in the tree a key has to be stopped on its way up from the child; with
        // the focus on the panel it arrives there directly. Return and Enter are separate key
        // codes, so each round types six keys.
        for (QWidget* target : {static_cast<QWidget*>(panel->contentsTree()), static_cast<QWidget*>(panel)}) {
            focus(target);
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(handle, key);
        }
    };
    pressAll();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(finished.count(), 0);
    focus(plainChild);
    QTest::keyClick(handle, Qt::Key_Escape);
    EXPECT_FALSE(plain->isVisible());

    // Escape has just hidden the plain dialog, so it is shown again for the second round. The
    // shortcut is added only now, so that the first round tests closing alone.
    plain->show();
    QAction escapeAction(&window);
    escapeAction.setShortcut(Qt::Key_Escape);
    window.addAction(&escapeAction);
    QSignalSpy triggered(&escapeAction, &QAction::triggered);
    pressAll();
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_TRUE(panel->isVisible());
    focus(plainChild);
    QTest::keyClick(handle, Qt::Key_Escape);
    // The count goes from 0 to 1, so the shortcut was working while the panel's keys failed to
    // trigger it.
    EXPECT_EQ(triggered.count(), 1);
}

// The layout pass: V = 0.8 of (width - 10), M = min(height - 5, V).
TEST_F(LectureInfoDlgTest, LayoutPassPlacesTheControls) {
    struct Case {
        QSize size;
        // Tabs and tree hang on V, not M. The tabs start at V + 130 and end 5 above the bottom:
        // for 300 x 600 that is 362 and 595 - 362 = 233. The tree starts 15 lower and is 40
        // shorter, 193. At height 200 nothing is left, and both heights stop at 0 instead of going
        // negative.
        QRect video, group, subject, date, tabs, tree;
    };
    // Traced for 300 x 600: V = 0.8 * 290 = 232, and M = min(595, 232) = 232. The video area is
    // 300 - 5 = 295 wide and M - 10 = 222 high, the group starts at M + 10 = 242, and the subject
    // and date labels lie 20 and 80 below its top.
    const Case cases[] = {
        // V = 232, M = 232
        {QSize(300, 600), QRect(0, 10, 295, 222), QRect(0, 242, 295, 105), QRect(10, 262, 280, 20),
         QRect(10, 322, 280, 20), QRect(0, 362, 295, 233), QRect(5, 377, 285, 193)},
        // shorter than V + 5: M = 195 and the labels grow to V - M + 20 = 57
        {QSize(300, 200), QRect(0, 10, 295, 185), QRect(0, 205, 295, 105), QRect(10, 225, 280, 57),
         QRect(10, 285, 280, 57), QRect(0, 362, 295, 0), QRect(5, 377, 285, 0)},
        // V = 152, M = 152
        {QSize(200, 800), QRect(0, 10, 195, 142), QRect(0, 162, 195, 105), QRect(10, 182, 180, 20),
         QRect(10, 242, 180, 20), QRect(0, 282, 195, 513), QRect(5, 297, 185, 473)},
    };
    Show();
    for (const Case& c : cases) {
        panel_.resize(c.size);
        // Lets anything the resize has posted run before the geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(panel_.videoArea()->geometry(), c.video) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(panel_.infoGroup()->geometry(), c.group);
        EXPECT_EQ(panel_.subjectLabel()->geometry(), c.subject);
        EXPECT_EQ(panel_.dateLabel()->geometry(), c.date);
        EXPECT_EQ(panel_.tabs()->geometry(), c.tabs);
        EXPECT_EQ(panel_.contentsTree()->geometry(), c.tree);
    }
    // The hidden area was still given its rectangle in each case above, so the layout does not
    // depend on a video showing.
    EXPECT_FALSE(panel_.videoArea()->isVisible());  // no video shows
    EXPECT_TRUE(panel_.contentsTree()->isVisible());
    EXPECT_TRUE(panel_.subjectLabel()->isVisible());
}

class PanelPictureTest : public LectureInfoDlgTest {
protected:
    void SetUp() override {
        program_ = dir_.filePath("program");
        lecture_ = dir_.filePath("lecture");
        QDir().mkpath(program_);
        QDir().mkpath(lecture_);
        // JPEG is lossy even at quality 100, which is why pixels are later compared with a
        // tolerance.
        ASSERT_TRUE(Solid(QSize(40, 20), Qt::red).save(program_ + "/player.jpg", "JPG", 100));
        ASSERT_TRUE(Solid(QSize(10, 40), Qt::blue).save(lecture_ + "/Logo.png", "PNG"));
        // Lies beside both folders, so a name that climbs out with two dots leads to a file that
        // really exists. When such a name is refused, it is not because the file is missing.
        ASSERT_TRUE(Solid(QSize(10, 10), Qt::green).save(dir_.filePath("outside.png"), "PNG"));
    }
    static QImage Solid(QSize size, Qt::GlobalColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    // Each channel may be off by up to 23. The pure colours used here differ by far more than
    // that, so no two of them count as near.
    static bool Near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
               std::abs(a.blue() - b.blue()) < 24;
    }
    QColor PixelAt(QPoint p) { return QColor(panel_.grab().toImage().pixel(p)); }

    QTemporaryDir dir_;
    QString program_, lecture_;
};

// The default picture fills the video area; the lecture's own keeps its shape, centred.
TEST_F(PanelPictureTest, DefaultPictureIsStretchedAndTheLecturesIsFitted) {
    Show();  // 300 x 600: the video area is 295 x 222 at (0, 10)
    EXPECT_FALSE(panel_.HasPanelImage());
    panel_.SetProgramFolder(program_);
    // The program folder alone brings up the default picture; no picture has been named yet.
    ASSERT_TRUE(panel_.HasPanelImage());
    EXPECT_EQ(panel_.panelImagePath(), program_ + "/player.jpg");
    EXPECT_EQ(panel_.PictureRect(), QRect(0, 10, 295, 222));
    // Two opposite corners are sampled, since a 40 x 20 picture that kept its shape would leave
    // the top and bottom of the area uncovered.
    EXPECT_TRUE(Near(PixelAt(QPoint(3, 13)), Qt::red));
    EXPECT_TRUE(Near(PixelAt(QPoint(290, 229)), Qt::red));

    panel_.SetLectureFolder(lecture_);
    panel_.SetPanelImage("LOGO.PNG");  // found whatever the letter case
    ASSERT_TRUE(panel_.HasPanelImage());
    EXPECT_EQ(panel_.panelImagePath(), lecture_ + "/Logo.png");
    // s = min(295 / 10, 222 / 40) = 5.55: 55 x 222 at ((295 - 55) / 2, 10)
    EXPECT_EQ(panel_.PictureRect(), QRect(120, 10, 55, 222));
    // Column 147 lies inside the picture, which spans 120 to 174, and column 60 lies to its left.
    // There the background must show, not the default picture left underneath.
    EXPECT_TRUE(Near(PixelAt(QPoint(147, 120)), Qt::blue));
    EXPECT_FALSE(Near(PixelAt(QPoint(60, 120)), Qt::blue));
    EXPECT_FALSE(Near(PixelAt(QPoint(60, 120)), Qt::red));

    // An empty name brings back the default picture, even with the lecture folder still set.
    panel_.SetPanelImage("");
    EXPECT_EQ(panel_.panelImagePath(), program_ + "/player.jpg");
    EXPECT_EQ(panel_.PictureRect(), QRect(0, 10, 295, 222));
}

// An installed copy keeps its picture in <prefix>/share/halvio, the program in <prefix>/bin.
TEST_F(PanelPictureTest, DefaultPictureOfAnInstalledCopy) {
    const QString bin = dir_.filePath("usr/bin");
    const QString share = dir_.filePath("usr/share/halvio");
    QDir().mkpath(bin);
    QDir().mkpath(share);
    ASSERT_TRUE(QFile::copy(program_ + "/player.jpg", share + "/player.jpg"));
    Show();
    // The bin folder holds no picture, so the lookup has to go on to the share folder, and the
    // trailing slash must not upset the path built from it.
    panel_.SetProgramFolder(bin + "/");
    ASSERT_TRUE(panel_.HasPanelImage());
    EXPECT_EQ(panel_.panelImagePath(), share + "/player.jpg");
    EXPECT_TRUE(Near(PixelAt(QPoint(3, 13)), Qt::red));
}

TEST_F(PanelPictureTest, MissingOrOutsidePictureLeavesTheAreaEmpty) {
    Show();
    panel_.SetProgramFolder(program_);
    panel_.SetLectureFolder(lecture_);
    for (const char* name : {"none.png", "..\\outside.png", "../outside.png"}) {
        panel_.SetPanelImage(QString::fromLatin1(name));
        // A name that cannot be used does not fall back to the default: the middle of the area is
        // neither the outside file's green nor the default's red.
        EXPECT_FALSE(panel_.HasPanelImage()) << name;
        EXPECT_FALSE(Near(PixelAt(QPoint(147, 120)), Qt::green)) << name;
        EXPECT_FALSE(Near(PixelAt(QPoint(147, 120)), Qt::red)) << name;
    }

    CLectureInfoDlg empty;  // no player.jpg anywhere
    empty.SetProgramFolder(lecture_);
    EXPECT_FALSE(empty.HasPanelImage());
    EXPECT_TRUE(empty.PictureRect().isEmpty());
}

}  // namespace
}  // namespace halvio
