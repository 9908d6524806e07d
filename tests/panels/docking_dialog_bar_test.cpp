#include "player/panels/docking_dialog_bar.h"

#include "player/panels/docking_bar_edge.h"
#include "player/panels/docking_bar_title.h"
#include "player/panels/lecture_info_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

class DockingDialogBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_.resize(1000, 700);
        frame_.setCentralWidget(new QWidget(&frame_));
        dialog_ = std::make_unique<QWidget>();
        dialog_->resize(250, 300);
        bar_ = new CDockingDialogBar;
        ASSERT_TRUE(bar_->Create(&frame_, dialog_.get(), QStringLiteral("동영상"), 134));
        frame_.addDockWidget(Qt::RightDockWidgetArea, bar_);
        frame_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
        Settle();
    }

    // Lets the frame lay its docks out again.
    static void Settle() {
        WaitUntil([] { return false; }, 50ms);
    }

    void MoveTo(Qt::DockWidgetArea area) {
        frame_.addDockWidget(area, bar_);
        Settle();
        ASSERT_EQ(bar_->dockSide(), area);
    }

    // Presses on the middle of the edge, moves by delta and releases (or not).
    void DragEdge(const QPoint& delta, bool release = true) {
        CDockingBarEdge* edge = bar_->edge();
        const QPoint local = edge->rect().center();
        const QPoint global = edge->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(edge, &press);
        QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(edge, &move);
        if (release) {
            QMouseEvent up(QEvent::MouseButtonRelease, local + delta, global + delta, Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(edge, &up);
            Settle();
        }
        // A drag left open is checked before any event is processed: other test programs share
        // the display, and one of their windows taking the focus ends the drag as it should.
    }

    int Extent() const {
        const Qt::DockWidgetArea side = bar_->dockSide();
        return side == Qt::LeftDockWidgetArea || side == Qt::RightDockWidgetArea ? bar_->width()
                                                                                 : bar_->height();
    }

    QMainWindow frame_;
    std::unique_ptr<QWidget> dialog_;   // the bar does not own it
    CDockingDialogBar* bar_ = nullptr;  // child of the frame
};

TEST_F(DockingDialogBarTest, SizesComeFromTheHostedDialog) {
    EXPECT_EQ(bar_->windowTitle(), "동영상");
    EXPECT_EQ(bar_->horizontalSize(), QSize(250, 309));
    EXPECT_EQ(bar_->verticalSize(), QSize(259, 300));
    EXPECT_EQ(bar_->floatingSize(), QSize(250, 300));
    EXPECT_EQ(bar_->minimumBarSize(), QSize(32, 32));
    EXPECT_EQ(bar_->width(), 259);
    // The dialog fills the client area: all but the edge and the border.
    EXPECT_EQ(dialog_->width(), 250);
    EXPECT_TRUE(dialog_->isVisible());

    CDockingDialogBar lone;
    EXPECT_FALSE(lone.Create(nullptr, dialog_.get(), "x", 1));
    EXPECT_FALSE(lone.Create(&frame_, nullptr, "x", 1));
}

TEST_F(DockingDialogBarTest, EachSideHasItsEdgeTitleAndCursor) {
    struct Case {
        Qt::DockWidgetArea area;
        CDockingBarTitle::Mode title;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {Qt::LeftDockWidgetArea, CDockingBarTitle::Mode::DockedVertical, Qt::SizeHorCursor},
        {Qt::RightDockWidgetArea, CDockingBarTitle::Mode::DockedVertical, Qt::SizeHorCursor},
        {Qt::TopDockWidgetArea, CDockingBarTitle::Mode::DockedHorizontal, Qt::SizeVerCursor},
        {Qt::BottomDockWidgetArea, CDockingBarTitle::Mode::DockedHorizontal, Qt::SizeVerCursor},
    };
    for (const Case& c : cases) {
        MoveTo(c.area);
        CDockingBarEdge* edge = bar_->edge();
        const QRect r(edge->mapTo(bar_, QPoint(0, 0)), edge->size());
        ASSERT_TRUE(edge->isVisible());
        EXPECT_EQ(edge->cursor().shape(), c.cursor);
        EXPECT_EQ(bar_->titleBar()->mode(), c.title);
        switch (c.area) {
            case Qt::LeftDockWidgetArea:  // the right 6 pixels
                EXPECT_EQ(r.right(), bar_->width() - 1);
                EXPECT_EQ(r.width(), 6);
                break;
            case Qt::RightDockWidgetArea:
                EXPECT_EQ(r.left(), 0);
                EXPECT_EQ(r.width(), 6);
                break;
            case Qt::TopDockWidgetArea:
                EXPECT_EQ(r.bottom(), bar_->height() - 1);
                EXPECT_EQ(r.height(), 6);
                break;
            default:
                EXPECT_EQ(r.top(), 0);
                EXPECT_EQ(r.height(), 6);
                break;
        }
        // Docked at the top or bottom, the title runs down the left side.
        const QRect title = bar_->titleBar()->geometry();
        if (c.title == CDockingBarTitle::Mode::DockedHorizontal) {
            EXPECT_EQ(title.width(), 20);
            EXPECT_GE(title.height(), bar_->height() - 2);
        } else {
            EXPECT_EQ(title.height(), 20);
            EXPECT_GE(title.width(), bar_->width() - 2);
        }
        EXPECT_FALSE(bar_->titleBar()->gripRect().isEmpty());
        EXPECT_TRUE(bar_->titleBar()->toggleButton()->isVisible());
    }
}

// The edge moves the inner side: towards the frame's centre the bar grows, away it shrinks, never
// below 32 pixels and never beyond what the frame holds.
TEST_F(DockingDialogBarTest, DraggingTheEdgeResizesWithinLimits) {
    struct Case {
        Qt::DockWidgetArea area;
        QPoint inward;  // one pixel towards the frame's centre
    };
    const Case cases[] = {
        {Qt::RightDockWidgetArea, QPoint(-1, 0)},
        {Qt::LeftDockWidgetArea, QPoint(1, 0)},
        {Qt::TopDockWidgetArea, QPoint(0, 1)},
        {Qt::BottomDockWidgetArea, QPoint(0, -1)},
    };
    for (const Case& c : cases) {
        MoveTo(c.area);
        const bool vertical = c.area == Qt::LeftDockWidgetArea || c.area == Qt::RightDockWidgetArea;
        const int site = vertical ? frame_.width() : frame_.height();
        bar_->FitToVideoSize(200, 200);
        Settle();
        const int start = Extent();
        ASSERT_EQ(start, 200);

        DragEdge(c.inward * 60);
        EXPECT_EQ(Extent(), start + 60) << c.area;
        DragEdge(-c.inward * 100);
        EXPECT_EQ(Extent(), start - 40) << c.area;
        DragEdge(-c.inward * 3000);
        EXPECT_EQ(Extent(), 32) << c.area;
        EXPECT_EQ(vertical ? bar_->verticalSize().width() : bar_->horizontalSize().height(), 32);
        DragEdge(c.inward * 5000);
        EXPECT_LE(Extent(), site) << c.area;
        EXPECT_GT(Extent(), site - 40) << c.area;  // as far as the frame goes
    }
}

TEST_F(DockingDialogBarTest, LosingTheDragLeavesTheSizeUnchanged) {
    const int start = Extent();
    // Escape during the drag.
    DragEdge(QPoint(-150, 0), false);
    ASSERT_TRUE(bar_->isTracking());
    EXPECT_NE(frame_.findChild<QRubberBand*>(), nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar_->edge(), &escape);
    EXPECT_FALSE(bar_->isTracking());
    EXPECT_EQ(frame_.findChild<QRubberBand*>(), nullptr);
    // The button's release afterwards changes nothing either.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(bar_->edge(), &up);
    Settle();
    EXPECT_EQ(Extent(), start);

    // Another window taking over.
    DragEdge(QPoint(-150, 0), false);
    ASSERT_TRUE(bar_->isTracking());
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(bar_, &deactivate);
    EXPECT_FALSE(bar_->isTracking());
    Settle();
    EXPECT_EQ(Extent(), start);
}

TEST_F(DockingDialogBarTest, FitToVideoSizeTakesTheWidthOrTheHeight) {
    bar_->FitToVideoSize(320, 240);
    Settle();
    EXPECT_EQ(bar_->width(), 320);
    EXPECT_EQ(bar_->verticalSize().width(), 320);
    bar_->FitToVideoSize(10, 10);
    Settle();
    EXPECT_EQ(bar_->width(), 32);

    MoveTo(Qt::BottomDockWidgetArea);
    bar_->FitToVideoSize(320, 240);
    Settle();
    EXPECT_EQ(bar_->height(), 240);
    EXPECT_EQ(bar_->horizontalSize().height(), 240);

    bar_->ToggleDocking();
    Settle();
    const QSize floating = bar_->floatingSize();
    bar_->FitToVideoSize(600, 500);
    Settle();
    EXPECT_EQ(bar_->floatingSize(), floating);
}

TEST_F(DockingDialogBarTest, CloseButtonHidesUnlessAVideoShows) {
    bool video = false;
    bar_->SetVideoShownQuery([&video] { return video; });

    video = true;
    QTest::mouseClick(bar_->titleBar()->closeButton(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(bar_->isFloating());
    EXPECT_TRUE(bar_->isVisible());
    // Docked again by the same button of the menu command.
    bar_->HideOrFloat();
    Settle();
    EXPECT_FALSE(bar_->isFloating());
    EXPECT_EQ(bar_->dockSide(), Qt::RightDockWidgetArea);

    video = false;
    QTest::mouseClick(bar_->titleBar()->closeButton(), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(bar_->isVisible());
    EXPECT_FALSE(bar_->isFloating());
}

TEST_F(DockingDialogBarTest, PanelDecidesWhetherAVideoShows) {
    CLectureInfoDlg panel;
    CDockingDialogBar bar;
    ASSERT_TRUE(bar.Create(&frame_, &panel, QStringLiteral("동영상"), 134));
    frame_.addDockWidget(Qt::LeftDockWidgetArea, &bar);
    Settle();
    ASSERT_FALSE(panel.IsVideoShown());
    bar.HideOrFloat();
    EXPECT_TRUE(bar.isHidden());
    frame_.removeDockWidget(&bar);
}

// Whatever gave the docked bar its size (the frame docking it, the user dragging the frame's
// separator), floating and docking again gives the same size back.
TEST_F(DockingDialogBarTest, TheDockedSizeSurvivesFloatingAndDockingAgain) {
    auto floatAndDock = [this] {
        bar_->ToggleDocking();
        Settle();
        ASSERT_TRUE(bar_->isFloating());
        bar_->ToggleDocking();
        Settle();
        ASSERT_FALSE(bar_->isFloating());
    };
    frame_.resizeDocks({bar_}, {330}, Qt::Horizontal);
    Settle();
    ASSERT_EQ(bar_->width(), 330);
    floatAndDock();
    EXPECT_EQ(bar_->dockSide(), Qt::RightDockWidgetArea);
    EXPECT_EQ(bar_->width(), 330);
    EXPECT_EQ(bar_->verticalSize().width(), 330);

    // The separator between the frame's centre and the bar, 40 pixels to the left.
    const int y = bar_->y() + bar_->height() / 2;
    int x = bar_->x() - 1;
    while (x > bar_->x() - 10 && frame_.childAt(x, y) != nullptr) --x;
    ASSERT_EQ(frame_.childAt(x, y), nullptr) << "no separator left of the bar";
    QTest::mousePress(&frame_, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(&frame_, QPoint(x - 10 * step, y));
        Settle();  // the frame moves its separator a moment later
    }
    QTest::mouseRelease(&frame_, Qt::LeftButton, Qt::NoModifier, QPoint(x - 40, y));
    Settle();
    ASSERT_EQ(bar_->width(), 370);
    floatAndDock();
    EXPECT_EQ(bar_->width(), 370);

    MoveTo(Qt::BottomDockWidgetArea);
    frame_.resizeDocks({bar_}, {150}, Qt::Vertical);
    Settle();
    ASSERT_EQ(bar_->height(), 150);
    floatAndDock();
    EXPECT_EQ(bar_->dockSide(), Qt::BottomDockWidgetArea);
    EXPECT_EQ(bar_->height(), 150);
    EXPECT_EQ(bar_->horizontalSize().height(), 150);
}

// Docked, the title strip names the panel before its grip: the part before the grip lines holds
// the title's text, which a nameless bar does not draw; the lines and the buttons still follow.
TEST_F(DockingDialogBarTest, DockedTitleStripNamesThePanel) {
    for (const Qt::DockWidgetArea area : {Qt::RightDockWidgetArea, Qt::TopDockWidgetArea}) {
        SCOPED_TRACE(int(area));
        MoveTo(area);
        CDockingBarTitle* title = bar_->titleBar();
        const bool along = area == Qt::RightDockWidgetArea;  // the strip runs along the top
        const int textLength = title->fontMetrics().horizontalAdvance(bar_->windowTitle());
        // Where the text stands: after 8 pixels along the top, below the buttons down the side.
        const QRect textArea =
            along ? QRect(8, 0, textLength, title->height()) : QRect(0, 38, title->width(), textLength);
        auto inkIn = [&](const QRect& within) {
            const QImage image = title->grab().toImage();
            const QColor text = title->palette().color(QPalette::ButtonText);
            int ink = 0;
            for (int y = within.top(); y <= within.bottom(); ++y)
                for (int x = within.left(); x <= within.right(); ++x)
                    if (qGray(image.pixel(x * image.devicePixelRatio(), y * image.devicePixelRatio())) <
                        (qGray(text.rgb()) + 128) / 2)
                        ++ink;
            return ink;
        };
        EXPECT_GT(inkIn(textArea), 10);
        bar_->setWindowTitle(QString());
        title->update();
        EXPECT_EQ(inkIn(textArea), 0);
        bar_->setWindowTitle(QStringLiteral("동영상"));
        EXPECT_FALSE(title->gripRect().isEmpty());
        EXPECT_TRUE(title->closeButton()->isVisible());
        EXPECT_TRUE(title->toggleButton()->isVisible());
    }
}

TEST_F(DockingDialogBarTest, DockToggleFloatsWithoutGripAndDocksBack) {
    const int docked = bar_->width();
    QTest::mouseClick(bar_->titleBar()->toggleButton(), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(bar_->isFloating());
    EXPECT_EQ(bar_->dockSide(), Qt::NoDockWidgetArea);
    EXPECT_EQ(bar_->titleBar()->mode(), CDockingBarTitle::Mode::Floating);
    EXPECT_TRUE(bar_->titleBar()->gripRect().isEmpty());
    EXPECT_FALSE(bar_->titleBar()->toggleButton()->isVisible());
    EXPECT_FALSE(bar_->edge()->isVisible());
    EXPECT_EQ(dialog_->size(), QSize(250, 300));  // the floating size, below the caption
    EXPECT_EQ(bar_->titleBar()->height(), 20);

    // The user sizes the floating bar; the next float uses that size.
    bar_->resize(bar_->size() + QSize(50, 100));
    Settle();
    EXPECT_EQ(dialog_->size(), QSize(300, 400));
    EXPECT_EQ(bar_->floatingSize(), QSize(300, 400));
    const QSize floated = bar_->size();

    bar_->ToggleDocking();
    Settle();
    EXPECT_FALSE(bar_->isFloating());
    EXPECT_EQ(bar_->dockSide(), Qt::RightDockWidgetArea);
    EXPECT_EQ(bar_->width(), docked);
    EXPECT_TRUE(bar_->edge()->isVisible());

    bar_->ToggleDocking();
    Settle();
    EXPECT_EQ(bar_->size(), floated);
    // A floating bar's close button is its caption's: it hides, video or not.
    bar_->SetVideoShownQuery([] { return true; });
    QTest::mouseClick(bar_->titleBar()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(bar_->isVisible());
}

// The bar's own client area is the border strip beside the dialog. A press there drags the whole
// bar, as the grip does, keeping the pressed point under the mouse; a double click there floats or
// docks it. The dialog keeps its own clicks.
TEST_F(DockingDialogBarTest, ClientAreaDragsTheBarAndADoubleClickTogglesDocking) {
    QWidget* client = bar_->widget();
    // Docked on the right the border runs along the bottom, below the dialog.
    const QPoint border(client->width() / 2, client->height() - 2);
    ASSERT_EQ(client->childAt(border), nullptr);

    QTest::mouseDClick(client, Qt::LeftButton, Qt::NoModifier, border);
    Settle();
    EXPECT_TRUE(bar_->isFloating());
    bar_->ToggleDocking();
    Settle();
    ASSERT_FALSE(bar_->isFloating());
    ASSERT_EQ(bar_->dockSide(), Qt::RightDockWidgetArea);
    QTest::mouseDClick(client, Qt::LeftButton, Qt::NoModifier, border);
    Settle();
    EXPECT_TRUE(bar_->isFloating());
    bar_->ToggleDocking();
    Settle();
    ASSERT_FALSE(bar_->isFloating());

    QTest::mouseDClick(dialog_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mousePress(dialog_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(dialog_.get(), QPoint(-300, 150));
    QTest::mouseRelease(dialog_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(-300, 150));
    Settle();
    EXPECT_FALSE(bar_->isFloating());
    EXPECT_EQ(bar_->dockSide(), Qt::RightDockWidgetArea);

    // Drag from the border to the middle of the frame, where nothing docks.
    const QPoint pressed = client->mapTo(bar_, border);
    QTest::mousePress(client, Qt::LeftButton, Qt::NoModifier, border);
    const QPoint target = frame_.mapToGlobal(QPoint(350, 300));
    const QPoint start = client->mapToGlobal(border);
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = start + (target - start) * step / 10;
        QTest::mouseMove(client, client->mapFromGlobal(at));
    }
    QTest::mouseRelease(client, Qt::LeftButton, Qt::NoModifier, client->mapFromGlobal(target));
    Settle();
    EXPECT_TRUE(bar_->isFloating());
    EXPECT_EQ(bar_->dockSide(), Qt::NoDockWidgetArea);
    EXPECT_EQ(bar_->mapToGlobal(pressed), target);
}

TEST_F(DockingDialogBarTest, DialogStaysWithItsCreator) {
    QPointer<QWidget> dialog(dialog_.get());
    frame_.removeDockWidget(bar_);
    delete bar_;
    bar_ = nullptr;
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->parentWidget(), nullptr);

    // And the other way round: the dialog may go first.
    auto other = std::make_unique<QWidget>();
    CDockingDialogBar bar;
    ASSERT_TRUE(bar.Create(&frame_, other.get(), "x", 2));
    frame_.addDockWidget(Qt::LeftDockWidgetArea, &bar);
    other.reset();
    bar.FitToVideoSize(100, 100);
    bar.ToggleDocking();
    bar.ToggleDocking();
    Settle();
    EXPECT_EQ(bar.dialog(), nullptr);
    frame_.removeDockWidget(&bar);
}

TEST(DockingDialogBarLimits, NewLengthIsClampedToMinimumAndSite) {
    struct Case {
        int wanted, current, lower, site, expected;
    };
    const Case cases[] = {
        {300, 200, 32, 1000, 300},   {10, 200, 32, 1000, 32},
        {5000, 200, 32, 1000, 1200},                        // the frame's size plus the current size
        {-50, 200, 32, 1000, 32},    {100, 0, 32, 10, 32},  // lower above upper: the lower wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDockingDialogBar::LimitLength(c.wanted, c.current, c.lower, c.site), c.expected)
            << c.wanted << " " << c.current << " " << c.site;
}

}  // namespace
}  // namespace halvio
