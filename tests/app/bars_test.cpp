#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/position_slider.h"
#include "player/res/player_resources.h"

namespace halvio {
namespace {

TEST(PlaybackToolBar, TimeTextAndSliderFollowLengthAndPosition) {
    CPlaybackToolBar bar(QList<QAction*>{});
    EXPECT_EQ(bar.timeText()->text(), "00:00:00 - 00:00:00");
    EXPECT_FALSE(bar.slider()->isEnabled());
    EXPECT_FALSE(bar.timeText()->isEnabled());

    struct Row {
        unsigned length;
        std::optional<int> position;
        const char* text;
        int slider;
    };
    const Row rows[] = {
        {3725700, std::nullopt, "00:00:00 - 01:02:05", 0},  // 1 h 2 min 5.7 s
        {3725700, 65370, "00:01:05 - 01:02:05", 65370},
        {3725700, 3725999, "01:02:05 - 01:02:05", 3725700},
        {10000, 15000, "00:00:15 - 00:00:10", 10000},  // beyond the length: the slider at its end
        {0, std::nullopt, "00:00:00 - 00:00:00", 0},
        {90061000, 86400000, "00:00:00 - 01:01:01", 86400000},  // times of day: 25 h wraps
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        bar.SetLength(r.length);
        EXPECT_EQ(bar.slider()->maximum(), int(r.length));
        if (r.position) bar.SetPosition(*r.position);
        EXPECT_EQ(bar.timeText()->text(), r.text);
        EXPECT_EQ(bar.slider()->value(), r.slider);
        EXPECT_EQ(bar.SliderPosition(), r.slider);
    }
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

TEST(PlaybackToolBar, SliderRepaintsOnlyWhenTheThumbMoves) {
    CPlaybackToolBar bar(QList<QAction*>{});
    bar.SetTrackControlsEnabled(true);
    bar.SetLength(3600000);  // an hour over 150 pixels: about 24 s a pixel
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    PaintCounter counter(bar.slider());
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    settle();
    const int before = counter.paints;
    // Reports 100 ms apart leave the thumb in place, yet the value follows each.
    for (int ms = 100; ms <= 1000; ms += 100) {
        bar.SetPosition(ms);
        settle();
        EXPECT_EQ(bar.slider()->value(), ms);
    }
    EXPECT_EQ(counter.paints, before);
    // A position half an hour on moves the thumb: painted, and then left alone again.
    bar.SetPosition(1800000);
    settle();
    EXPECT_GT(counter.paints, before);
    const int moved = counter.paints;
    bar.SetPosition(1800100);
    settle();
    EXPECT_EQ(counter.paints, moved);
    // Back to the start after a seek: the thumb is repainted at the start.
    bar.SetPosition(0);
    settle();
    EXPECT_GT(counter.paints, moved);
    EXPECT_EQ(bar.slider()->value(), 0);
}

// The thumb's centre and a point on the groove well right of it, in slider coordinates.
std::pair<QPoint, QPoint> SliderPoints(QSlider* slider) {
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    return {handle.center(), QPoint(slider->width() - 5, handle.center().y())};
}

TEST(PlaybackToolBar, SliderReportsScrollCodesAndEndsWithEndTrack) {
    CPlaybackToolBar bar(QList<QAction*>{});
    bar.SetLength(100000);
    bar.SetTrackControlsEnabled(true);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    std::vector<SliderCode> codes;
    QObject::connect(&bar, &CPlaybackToolBar::sliderScrolled, [&](SliderCode c) { codes.push_back(c); });
    CPositionSlider* slider = bar.slider();

    auto [thumb, groove] = SliderPoints(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(slider, thumb + QPoint(40, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(40, 0));
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), SliderCode::ThumbTrack);
    EXPECT_EQ(codes[codes.size() - 2], SliderCode::ThumbPosition);
    EXPECT_EQ(codes.back(), SliderCode::EndTrack);
    EXPECT_GT(bar.SliderPosition(), 0);

    codes.clear();
    bar.SetPosition(0);
    std::tie(thumb, groove) = SliderPoints(slider);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, groove);
    ASSERT_FALSE(codes.empty());
    // A click beside the thumb moves it by a page or straight to the point, as the style says.
    EXPECT_TRUE(codes.front() == SliderCode::PageRight || codes.front() == SliderCode::ThumbTrack);
    EXPECT_EQ(codes.back(), SliderCode::EndTrack);
}

TEST(PageToolBar, SelectorShowsPagesAndTellsOnlyTheStudentsChoice) {
    CPageToolBar bar;
    QSignalSpy jumps(&bar, &CPageToolBar::pageChosen);
    EXPECT_FALSE(bar.selectorShown());
    EXPECT_FALSE(bar.selector()->isEnabled());
    EXPECT_EQ(bar.CurrentPage(), -1);

    bar.SetPageCount(12);
    EXPECT_TRUE(bar.selectorShown());
    EXPECT_TRUE(bar.selector()->isEnabled());
    ASSERT_EQ(bar.selector()->count(), 12);
    EXPECT_EQ(bar.selector()->tabText(0), "1");
    EXPECT_EQ(bar.selector()->tabText(11), "12");
    EXPECT_FALSE(bar.selector()->tabIcon(0).isNull());
    EXPECT_GE(bar.selector()->tabRect(0).width(), 40);
    EXPECT_EQ(bar.lastPageIndex(), 11);
    EXPECT_EQ(bar.CurrentPage(), 0);

    struct Row {
        int asked;
        int selected;
    };
    for (Row r : {Row{5, 5}, Row{40, 11}, Row{-1, 0}, Row{7, 7}}) {
        bar.ShowPage(r.asked);
        EXPECT_EQ(bar.CurrentPage(), r.selected) << r.asked;
    }
    // What it is told to show, the tabs filled and a page shown, it never reports back.
    EXPECT_EQ(jumps.count(), 0);

    // A click on a tab is the student's page jump.
    bar.resize(900, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseClick(bar.selector(), Qt::LeftButton, Qt::NoModifier, bar.selector()->tabRect(2).center());
    EXPECT_EQ(bar.CurrentPage(), 2);
    ASSERT_EQ(jumps.count(), 1);
    EXPECT_EQ(jumps.last().at(0).toInt(), 2);

    bar.HidePages();
    EXPECT_FALSE(bar.selectorShown());
    EXPECT_FALSE(bar.selector()->isEnabled());
}

// The tabs of a lecture replace those of the one before, whichever way the bar is shown; every tab is
// shown and laid out, one after the other, and the first page is selected.
TEST(PageToolBar, SelectorTabsAreReplacedByTheNextLecturesPages) {
    CPageToolBar bar;
    bar.resize(900, 40);
    QSignalSpy jumps(&bar, &CPageToolBar::pageChosen);
    bar.SetPageCount(30);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (int pages : {5, 40, 1}) {
        SCOPED_TRACE(pages);
        bar.ShowPage(pages == 1 ? 0 : 3);
        bar.SetPageCount(pages);
        CPageSelector* selector = bar.selector();
        ASSERT_EQ(selector->count(), pages);
        EXPECT_EQ(bar.CurrentPage(), 0);
        EXPECT_EQ(bar.lastPageIndex(), pages - 1);
        EXPECT_TRUE(jumps.isEmpty());  // the first page is shown, not chosen
        for (int i = 0; i < pages; ++i) {
            EXPECT_EQ(selector->tabText(i), QString::number(i + 1));
            EXPECT_TRUE(selector->isTabVisible(i));
            EXPECT_GE(selector->tabRect(i).width(), 40);
            if (i > 0) {
                EXPECT_EQ(selector->tabRect(i).left(), selector->tabRect(i - 1).right() + 1);
            }
        }
    }
}

// The selector keeps the tabs' measures between layouts; they must stay those of the tab bar itself
// (widened to 40 pixels), also after the font changes.
TEST(PageToolBar, SelectorTabsMeasureAsThePlainTabBarDoes) {
    CPageToolBar bar;
    bar.SetPageCount(120);
    CPageSelector* selector = bar.selector();
    int lastWidth = 0;
    for (int pointSize : {0, 30}) {
        SCOPED_TRACE(pointSize);
        if (pointSize) {
            QFont font = selector->font();
            font.setPointSize(pointSize);
            selector->setFont(font);
        }
        QTabBar plain;
        plain.setExpanding(false);
        plain.setUsesScrollButtons(true);
        plain.setDrawBase(false);
        plain.setIconSize(selector->iconSize());
        plain.setFont(selector->font());
        for (int i = 0; i < selector->count(); ++i) plain.addTab(selector->tabIcon(i), selector->tabText(i));
        for (int i : {0, 8, 9, 98, 99, 119}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(selector->tabRect(i).width(), std::max(plain.tabRect(i).width(), 40));
            EXPECT_EQ(selector->tabRect(i).height(), plain.tabRect(i).height());
        }
        EXPECT_GT(selector->tabRect(119).width(), lastWidth);  // the large font makes the tabs grow
        lastWidth = selector->tabRect(119).width();
    }
}

// The tab bar the selector must look like: tabs "1".."n" with the page image, at least 40 wide.
class ReferenceTabBar : public QTabBar {
public:
    ReferenceTabBar(int pages, QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setUsesScrollButtons(true);
        setDrawBase(false);
        setIconSize(QSize(14, 15));
        for (int i = 1; i <= pages; ++i) addTab(QIcon(PageTabImage()), QString::number(i));
    }

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        size.setWidth(std::max(size.width(), 40));
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

// Drawn as the tab bar draws its tabs: the same pixels with all tabs shown, scrolled to the current
// one, or scrolled by the arrows, with the buttons and the tear marks where the tab bar has them.
TEST(PageToolBar, SelectorLooksAsATabBarOfThePages) {
    struct Row {
        int pages;
        int width;
        int current;
        int rightClicks = 0;  // then as many clicks on the left arrow, less one
    };
    const Row rows[] = {
        {12, 900, 0},    {12, 900, 5},    {1, 300, 0},      {300, 700, 0},
        {300, 700, 150}, {300, 700, 299}, {300, 700, 0, 4}, {300, 700, 150, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pages << " pages, current " << r.current);
        QWidget window;
        CPageToolBar bar(&window);
        bar.SetPageCount(r.pages);
        CPageSelector* selector = bar.selector();
        selector->setParent(&window);
        selector->show();
        ReferenceTabBar reference(r.pages, &window);
        const int height = reference.sizeHint().height();
        EXPECT_EQ(selector->sizeHint().height(), height);
        selector->setGeometry(0, 0, r.width, height);
        reference.setGeometry(0, height + 10, r.width, height);
        window.resize(r.width, 2 * height + 10);
        bar.ShowPage(r.current);
        reference.setCurrentIndex(r.current);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The scroll buttons: left arrow, then right arrow.
        auto buttons = [](QWidget* widget) {
            return widget->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        };
        ASSERT_EQ(buttons(selector).size(), buttons(&reference).size());
        for (int i = 0; i < r.rightClicks; ++i)
            for (QWidget* w : {static_cast<QWidget*>(selector), static_cast<QWidget*>(&reference)})
                QTest::mouseClick(buttons(w).at(1), Qt::LeftButton);
        for (int i = 0; i + 1 < r.rightClicks; ++i)
            for (QWidget* w : {static_cast<QWidget*>(selector), static_cast<QWidget*>(&reference)})
                QTest::mouseClick(buttons(w).at(0), Qt::LeftButton);
        EXPECT_EQ(bar.CurrentPage(), r.current);  // scrolling selects no page
        const QImage mine = selector->grab().toImage();
        const QImage theirs = reference.grab().toImage();
        ASSERT_EQ(mine.size(), theirs.size());
        int column = -1;  // the first that differs
        for (int x = 0; x < mine.width() && column < 0; ++x)
            for (int y = 0; y < mine.height() && column < 0; ++y)
                if (mine.pixel(x, y) != theirs.pixel(x, y)) column = x;
        EXPECT_EQ(column, -1) << "tab 1 at " << selector->tabRect(0).left() << ", the tab bar's at "
                              << reference.tabRect(0).left();
    }
}

// Keys, clicks and the wheel select pages as on the tab bar, and scroll the row alike.
TEST(PageToolBar, SelectorAnswersKeysClicksAndTheWheelAsATabBar) {
    QWidget window;
    CPageToolBar bar(&window);
    bar.SetPageCount(300);
    CPageSelector* selector = bar.selector();
    selector->setParent(&window);
    selector->show();
    ReferenceTabBar reference(300, &window);
    const int height = reference.sizeHint().height();
    selector->setGeometry(0, 0, 700, height);
    reference.setGeometry(0, height + 10, 700, height);
    window.resize(700, 2 * height + 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy jumps(&bar, &CPageToolBar::pageChosen);

    auto wheel = [](QWidget* w, int angle) {
        const QPointF at(20, 10);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    struct Step {
        const char* what;
        std::function<void(QWidget*)> input;
    };
    const Step steps[] = {
        {"Left on the first page", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left); }},
        {"Right", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }},
        {"Right again", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }},
        {"a click on the fifth tab",
         [&](QWidget* w) {
             QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, reference.tabRect(4).center());
         }},
        {"a right click",
         [&](QWidget* w) {
             QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, reference.tabRect(8).center());
         }},
        {"the wheel one notch down", [&](QWidget* w) { wheel(w, -120); }},
        {"the wheel two notches up", [&](QWidget* w) { wheel(w, 240); }},
        {"the wheel half a notch down", [&](QWidget* w) { wheel(w, -60); }},
        {"the wheel another half", [&](QWidget* w) { wheel(w, -60); }},
        {"End", [](QWidget* w) { QTest::keyClick(w, Qt::Key_End); }},
    };
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(selector, Qt::Key_Right), QTest::keyClick(&reference, Qt::Key_Right);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.input(selector);
        step.input(&reference);
        EXPECT_EQ(selector->currentIndex(), reference.currentIndex());
        EXPECT_EQ(selector->tabRect(0), reference.tabRect(0));
    }
    ASSERT_FALSE(jumps.isEmpty());  // the user's own changes are page jumps
    EXPECT_EQ(jumps.last().at(0).toInt(), selector->currentIndex());
}

// A hundred thousand pages fill the selector at once, in a shown window, and the last of them is
// reached, numbered and drawn in view like the first.
TEST(PageToolBar, SelectorTakesAHundredThousandPagesAtOnce) {
    QMainWindow window;
    auto* bar = new CPageToolBar(&window);
    window.addToolBar(bar);
    window.resize(1000, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QElapsedTimer clock;
    clock.start();
    bar->SetPageCount(100000);
    QApplication::processEvents();
    bar->ShowPage(99999);
    QApplication::processEvents();
    EXPECT_LT(clock.elapsed(), 10000);  // minutes when each tab was a tab-bar entry
    CPageSelector* selector = bar->selector();
    ASSERT_EQ(selector->count(), 100000);
    EXPECT_EQ(selector->tabText(99999), "100000");
    const QRect last = selector->tabRect(99999);
    EXPECT_GE(last.left(), 0);
    EXPECT_LE(last.right(), selector->width());
    EXPECT_EQ(last.left(), selector->tabRect(99998).right() + 1);
    EXPECT_EQ(selector->tabAt(last.center()), 99999);
    EXPECT_GE(last.width(), selector->tabRect(0).width());  // six digits against one
    bar->ShowPage(0);
    EXPECT_EQ(selector->tabRect(0).left(), 0);
}

// Button 32809 stands first, before the selector, and is disabled whatever happens to the bar.
TEST(PageToolBar, BlankButtonComesFirstAndIsAlwaysDisabled) {
    CPageToolBar bar;
    const QList<QAction*> actions = bar.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], bar.blankButton());
    EXPECT_EQ(actions[0]->data().toInt(), 32809);
    EXPECT_EQ(bar.widgetForAction(actions[1]), bar.selector());
    QSignalSpy triggered(bar.blankButton(), &QAction::triggered);

    bar.resize(900, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QWidget* button = bar.widgetForAction(bar.blankButton());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->width(), CPageToolBar::kBlankButtonWidth);

    bar.SetPageCount(3);
    QApplication::processEvents();
    EXPECT_LT(button->x(), bar.selector()->x());
    bar.blankButton()->setEnabled(true);
    bar.setEnabled(false);
    bar.setEnabled(true);
    EXPECT_FALSE(bar.blankButton()->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    bar.blankButton()->trigger();
    EXPECT_EQ(triggered.count(), 0);
    bar.HidePages();
    EXPECT_FALSE(bar.blankButton()->isEnabled());
}

}  // namespace
}  // namespace halvio
