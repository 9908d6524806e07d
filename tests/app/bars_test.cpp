#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/position_slider.h"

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

TEST(PageToolBar, SelectorShowsPagesAndRunsThePageJump) {
    CPageToolBar bar;
    QSignalSpy jumps(&bar, &CPageToolBar::pageSelected);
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
    ASSERT_EQ(jumps.count(), 1);  // SetCurPage(0) runs the jump once, filling the tabs does not

    struct Row {
        int asked;
        int selected;
    };
    for (Row r : {Row{5, 5}, Row{40, 11}, Row{-1, 0}}) {
        bar.SetCurPage(r.asked);
        EXPECT_EQ(bar.CurrentPage(), r.selected) << r.asked;
        EXPECT_EQ(jumps.last().at(0).toInt(), r.selected);
    }
    const int before = jumps.count();
    bar.SelectPageDirect(7);
    EXPECT_EQ(bar.CurrentPage(), 7);
    EXPECT_EQ(jumps.count(), before);  // the engine's own moves run no jump

    // A click on a tab is the user's page jump.
    bar.resize(900, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QTest::mouseClick(bar.selector(), Qt::LeftButton, Qt::NoModifier, bar.selector()->tabRect(2).center());
    EXPECT_EQ(bar.CurrentPage(), 2);
    EXPECT_EQ(jumps.count(), before + 1);

    bar.HideSelector();
    EXPECT_FALSE(bar.selectorShown());
    EXPECT_FALSE(bar.selector()->isEnabled());
}

// The tabs of a lecture replace those of the one before, whichever way the bar is shown; every tab is
// shown and laid out, one after the other, and the first page is selected.
TEST(PageToolBar, SelectorTabsAreReplacedByTheNextLecturesPages) {
    CPageToolBar bar;
    bar.resize(900, 40);
    QSignalSpy jumps(&bar, &CPageToolBar::pageSelected);
    bar.SetPageCount(30);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (int pages : {5, 40, 1}) {
        SCOPED_TRACE(pages);
        bar.SelectPageDirect(pages == 1 ? 0 : 3);
        bar.SetPageCount(pages);
        CPageSelector* selector = bar.selector();
        ASSERT_EQ(selector->count(), pages);
        EXPECT_EQ(bar.CurrentPage(), 0);
        EXPECT_EQ(bar.lastPageIndex(), pages - 1);
        EXPECT_EQ(jumps.last().at(0).toInt(), 0);
        for (int i = 0; i < pages; ++i) {
            EXPECT_EQ(selector->tabText(i), QString::number(i + 1));
            EXPECT_TRUE(selector->isTabVisible(i));
            EXPECT_GE(selector->tabRect(i).width(), 40);
            if (i > 0) {
                EXPECT_EQ(selector->tabRect(i).left(), selector->tabRect(i - 1).right() + 1);
            }
        }
    }
    EXPECT_EQ(jumps.count(), 4);  // one jump to the first page for each lecture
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
    bar.HideSelector();
    EXPECT_FALSE(bar.blankButton()->isEnabled());
}

}  // namespace
}  // namespace halvio
