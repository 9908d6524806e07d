/*
 * Draws a row of numbered tabs in one widget and scrolls it. SetTabs stores the count, and
 * EnsureMeasured turns it into edges_, the running sum of the tab widths, from which hit-testing,
 * painting and scrolling take their positions. A place x in the row shows at x - scrollOffset_ in
 * the widget. Clicks, the wheel and the keys end in setCurrentIndex, which scrolls through
 * MakeVisible and emits currentChanged; the two arrow buttons reach MakeVisible directly, so they
 * move the row without selecting.
 */
#include "player/app/page_selector.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace halvio {

namespace {

constexpr int kMinimumTabWidth = 40;

// A tab bar that lets its size hint be asked: the selector's tabs measure exactly as a tab bar's.
class MeasureBar : public QTabBar {
public:
    explicit MeasureBar(QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setUsesScrollButtons(true);
        setDrawBase(false);
    }
    using QTabBar::tabSizeHint;
};

// Whether every string of n digits is as wide as every other: the same advance for each digit and
// no kerning between any two. Then a tab's size follows from the length of its number alone.
bool DigitsHaveOneWidth(const QFont& font) {
    const QFontMetricsF fm(font);
    const qreal advance = fm.horizontalAdvance(QStringLiteral("0"));
    for (char a = '0'; a <= '9'; ++a) {
        if (fm.horizontalAdvance(QString(QChar(a))) != advance) return false;
        // The pairs catch kerning: with an advance of 7, "11" must measure 14. A font that sets it
        // in 13 fails here, and EnsureMeasured then keys its sizes by pixel width instead of by
        // number of digits.
        for (char b = '0'; b <= '9'; ++b)
            if (fm.horizontalAdvance(QString(QChar(a)) + QChar(b)) != 2 * advance) return false;
    }
    return true;
}

}  // namespace

CPageSelector::CPageSelector(QWidget* parent)
    : QWidget(parent),
      iconSize_(14, 15),
      measure_(new MeasureBar(this)),
      leftButton_(new QToolButton(this)),
      rightButton_(new QToolButton(this)) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden explicitly, so that showing the selector does not show this child too; it is there
    // only to be asked for sizes.
    measure_->hide();
    measure_->setIconSize(iconSize_);
    for (QToolButton* button : {leftButton_, rightButton_}) {
        button->setAutoRepeat(true);
        button->hide();
    }
    leftButton_->setArrowType(Qt::LeftArrow);
    rightButton_->setArrowType(Qt::RightArrow);
    connect(leftButton_, &QToolButton::clicked, this, &CPageSelector::ScrollLeft);
    connect(rightButton_, &QToolButton::clicked, this, &CPageSelector::ScrollRight);
}

CPageSelector::~CPageSelector() = default;

void CPageSelector::SetTabs(int count, const QIcon& icon) {
    count_ = std::max(count, 0);
    icon_ = icon;
    // The selection is dropped without currentChanged, so a caller that mirrors the current tab
    // must reset its own copy.
    current_ = -1;
    pressed_ = -1;
    hovered_ = -1;
    scrollOffset_ = 0;
    // Must come before LayoutButtons, which measures through TotalWidth and would otherwise use
    // the edges of the former tabs.
    measured_ = false;
    LayoutButtons();
    updateGeometry();
    update();
}

QString CPageSelector::tabText(int index) const {
    return isTabVisible(index) ? QString::number(index + 1) : QString();
}

QIcon CPageSelector::tabIcon(int index) const { return isTabVisible(index) ? icon_ : QIcon(); }

void CPageSelector::setIconSize(const QSize& size) {
    iconSize_ = size;
    measure_->setIconSize(size);
    measured_ = false;
    LayoutButtons();
    updateGeometry();
    update();
}

void CPageSelector::EnsureMeasured() const {
    if (measured_) return;
    measured_ = true;
    // Tab i runs from edges_[i] up to, but not including, edges_[i + 1]. With no tabs the single 0
    // remains, so TotalWidth can still read the last value.
    edges_.assign(static_cast<std::size_t>(count_) + 1, 0);
    tabHeight_ = 0;
    if (count_ == 0) return;
    if (measure_->count() == 0) measure_->addTab(QString());
    measure_->setTabIcon(0, icon_);
    auto* bar = static_cast<MeasureBar*>(measure_);
    auto measure = [&](const QString& text) {
        bar->setTabText(0, text);
        return bar->tabSizeHint(0);
    };

    // The tab bar's size of a tab depends on its text only through the text's width.
    const bool byLength = DigitsHaveOneWidth(measure_->font());
    const QFontMetrics fm = measure_->fontMetrics();
    QHash<int, QSize> sizes;
    int x = 0;
    for (int i = 0; i < count_; ++i) {
        const QString text = QString::number(i + 1);
        // Tabs with the same key share one measured size. By length, 1 to 9 share key 1 and 10 to
        // 99 key 2, so 100000 tabs need only six measurements.
        const int key =
            byLength ? static_cast<int>(text.size()) : fm.size(Qt::TextShowMnemonic, text).width();
        auto it = sizes.constFind(key);
        if (it == sizes.constEnd()) it = sizes.insert(key, measure(text));
        // A measured width of 30 counts as 40, so three such tabs give the edges 0, 40, 80, 120.
        x += std::max(it->width(), kMinimumTabWidth);
        edges_[static_cast<std::size_t>(i) + 1] = x;
        tabHeight_ = std::max(tabHeight_, it->height());
    }
}

int CPageSelector::TotalWidth() const {
    EnsureMeasured();
    return edges_.back();
}

QRect CPageSelector::tabRect(int index) const {
    // isTabVisible checks only that the index is in range. A tab scrolled out of sight still gets
    // a rectangle, lying partly or wholly outside the widget.
    if (!isTabVisible(index)) return QRect();
    EnsureMeasured();
    return QRect(TabLeft(index) - scrollOffset_, 0, TabWidth(index), tabHeight_);
}

int CPageSelector::tabAt(const QPoint& pos) const {
    EnsureMeasured();
    if (count_ == 0 || pos.y() < 0 || pos.y() >= tabHeight_) return -1;
    const int x = pos.x() + scrollOffset_;
    if (x < 0 || x >= edges_.back()) return -1;
    // Finds the first edge beyond x; the tab before it holds the point. With edges 0, 40, 80, x =
    // 39 gives tab 0 and x = 40 gives tab 1.
    const auto it = std::upper_bound(edges_.begin(), edges_.end(), x);
    return static_cast<int>(it - edges_.begin()) - 1;
}

void CPageSelector::setCurrentIndex(int index) {
    if (!isTabVisible(index) || index == current_) return;
    // Set before scrolling, because ScrollArea describes the current tab to the style. The signal
    // goes out last, so a receiver sees the new selection and the scrolled row.
    current_ = index;
    MakeVisible(index);
    update();
    emit currentChanged(index);
}

QSize CPageSelector::sizeHint() const {
    if (count_ == 0) return QSize(0, 0);
    return QSize(TotalWidth(), tabHeight_);
}

QSize CPageSelector::minimumSizeHint() const {
    return QSize(rightButton_->sizeHint().width() * 2 + 75, sizeHint().height());
}

QRect CPageSelector::ScrollArea(int index) const {
    // isHidden tells whether the button was hidden explicitly, so the answer also holds while the
    // selector itself is not on screen yet.
    if (leftButton_->isHidden()) return rect();
    // Left of the scroll buttons, and clear of the tear mark at the left unless the first tab is
    // meant: the tab a scroll brings in never hides under either.
    QStyleOptionTab opt;
    InitTabOption(&opt, std::max(current_, 0));
    opt.rect = rect();
    const QRect leftButton = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &opt, this);
    const QRect rightButton = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &opt, this);
    const QRect tearLeft = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &opt, this);
    const QRect tearRight = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &opt, this);
    const int left = index != 0 && tearLeft.isValid() ? tearLeft.right() + 1 : 0;
    int right = std::min(leftButton.left(), rightButton.left());
    if (index != count_ - 1 && tearRight.isValid()) right = std::min(right, tearRight.left());
    return QRect(left, 0, right - left, height());
}

void CPageSelector::LayoutButtons() {
    // As a tab bar does whenever it lays its tabs out: the row starts unscrolled and the current
    // tab is then brought into view.
    scrollOffset_ = 0;
    if (count_ == 0 || TotalWidth() <= width()) {
        leftButton_->hide();
        rightButton_->hide();
        update();
        return;
    }
    QStyleOption opt;
    opt.initFrom(this);
    QRect left = style()->subElementRect(QStyle::SE_TabBarScrollLeftButton, &opt, this);
    QRect right = style()->subElementRect(QStyle::SE_TabBarScrollRightButton, &opt, this);
    const int buttonWidth = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, &opt, this);
    left.setWidth(buttonWidth);
    // Moves the left edge and keeps the right one: a rectangle from 180 to 199 with a button width
    // of 16 becomes 184 to 199.
    right.setX(right.right() + 1 - buttonWidth);
    right.setWidth(buttonWidth);
    leftButton_->setGeometry(left);
    rightButton_->setGeometry(right);
    // Shown before ScrollArea is asked, since that returns the whole widget while the left button
    // is hidden.
    leftButton_->show();
    rightButton_->show();
    const QRect area = ScrollArea(0);
    scrollOffset_ = -area.left();
    // These two states stand when no tab is current, because MakeVisible then returns at once;
    // otherwise it sets them again.
    leftButton_->setEnabled(false);
    rightButton_->setEnabled(TotalWidth() + area.left() > area.x() + area.width());
    MakeVisible(current_);
    update();
}

void CPageSelector::MakeVisible(int index) {
    if (!isTabVisible(index)) return;
    EnsureMeasured();
    const int old = scrollOffset_;
    const int start = TabLeft(index);
    const int end = TabLeft(index + 1) - 1;
    const int lastEnd = TotalWidth() - 1;
    const QRect area = ScrollArea(index);
    const QRect whole = ScrollArea(0);
    // The limits of 1 and lastEnd - 1 make the first and last tab count as cut off even when they
    // just fit, so selecting one takes the row fully to that end.
    const int shownStart = std::max(1, area.left() + scrollOffset_);
    const int shownEnd = std::min(lastEnd - 1, area.right() + scrollOffset_);
    // Scrolls no further than needed. With 40-pixel tabs and an area ending at 167, tab 5 covers
    // 200 to 239, so from offset 0 the row moves to 239 - 167 = 72 and the tab ends on the area's
    // last pixel.
    if (width() >= lastEnd)
        scrollOffset_ = 0;
    else if (start < shownStart)
        scrollOffset_ = start - area.left();
    else if (end > shownEnd)
        scrollOffset_ = std::max(0, end - area.right());
    else if (scrollOffset_ + whole.width() > lastEnd + 1)
        scrollOffset_ = std::max(0, lastEnd - whole.width() + 1);  // no space left after the last tab
    leftButton_->setEnabled(scrollOffset_ > -area.left());
    rightButton_->setEnabled(scrollOffset_ < lastEnd - area.right());
    if (old != scrollOffset_) update();
}

void CPageSelector::ScrollLeft() {
    // The last tab that begins left of the shown row.
    if (count_ == 0) return;
    EnsureMeasured();
    const int left = ScrollArea(0).left() + scrollOffset_;
    // The search leaves out the last value, which is a right edge. With 40-pixel tabs and the row
    // shown from 72, it stops at 80, and the tab before that, tab 1, is brought in.
    const auto it = std::lower_bound(edges_.begin(), edges_.end() - 1, left);
    if (it != edges_.begin()) MakeVisible(static_cast<int>(it - edges_.begin()) - 1);
}

void CPageSelector::ScrollRight() {
    // The first tab that ends right of the shown row.
    if (count_ == 0) return;
    EnsureMeasured();
    const int right = ScrollArea(0).right() + scrollOffset_;
    // Right edges are exclusive, hence the + 1. If the last shown pixel is 239, a tab with the
    // edge 240 fits exactly, and the next one, with the edge 280, is chosen.
    auto it = std::upper_bound(edges_.begin() + 1, edges_.end(), right + 1);
    // ... and begins right of the row's scrolled start.
    while (it != edges_.end() && *(it - 1) <= scrollOffset_) ++it;
    if (it != edges_.end()) MakeVisible(static_cast<int>(it - edges_.begin()) - 1);
}

void CPageSelector::InitTabOption(QStyleOptionTab* opt, int index) const {
    // As a tab bar describes its tabs to the style, so that they look the same.
    opt->initFrom(this);
    // initFrom reports focus and hover for the whole widget; they are removed here and given back
    // below only to the tab they belong to.
    opt->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    opt->rect = tabRect(index);
    opt->row = 0;
    if (index == pressed_) opt->state |= QStyle::State_Sunken;
    if (index == current_) {
        opt->state |= QStyle::State_Selected;
        if (hasFocus()) opt->state |= QStyle::State_HasFocus;
    }
    if (isActiveWindow()) opt->state |= QStyle::State_Active;
    if (index == hovered_) opt->state |= QStyle::State_MouseOver;
    opt->shape = QTabBar::RoundedNorth;
    opt->text = tabText(index);
    opt->icon = icon_;
    opt->iconSize = iconSize_;
    opt->documentMode = false;
    if (index > 0 && index - 1 == current_)
        opt->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (index + 1 < count_ && index + 1 == current_)
        opt->selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        opt->selectedPosition = QStyleOptionTab::NotAdjacent;
    const bool first = index == 0;
    const bool last = index == count_ - 1;
    opt->position = first && last ? QStyleOptionTab::OnlyOneTab
                    : first       ? QStyleOptionTab::Beginning
                    : last        ? QStyleOptionTab::End
                                  : QStyleOptionTab::Middle;
    opt->tabIndex = index;
}

void CPageSelector::paintEvent(QPaintEvent*) {
    if (count_ == 0) return;
    EnsureMeasured();
    QStylePainter p(this);
    const bool scrolling = !leftButton_->isHidden();
    if (scrolling) {
        // The buttons may not fill their rectangles; no tab shows through them.
        p.setClipRegion(QRegion(rect()) - QRegion(leftButton_->geometry()) -
                        QRegion(rightButton_->geometry()));
    }
    // Only tabs under the widget's width are drawn. No tab lies at the right end when the row is
    // shorter than the widget, and the loop then runs to the last tab.
    const int first = std::max(tabAt(QPoint(0, 0)), 0);
    int last = tabAt(QPoint(width() - 1, 0));
    if (last < 0) last = count_ - 1;
    QStyleOptionTab opt;
    for (int i = first; i <= last; ++i) {
        if (i == current_) continue;
        InitTabOption(&opt, i);
        p.drawControl(QStyle::CE_TabBarTab, opt);
    }
    // The current tab last, over its neighbours.
    if (current_ >= first && current_ <= last) {
        InitTabOption(&opt, current_);
        p.drawControl(QStyle::CE_TabBarTab, opt);
    }
    if (!scrolling) return;
    const QRect area = ScrollArea(0);
    // The tear marks: a tab begins left of the row, or ends right of it.
    const int cutLeft =
        static_cast<int>(std::lower_bound(edges_.begin(), edges_.end() - 1, scrollOffset_ + area.left()) -
                         edges_.begin()) -
        1;
    // For the left mark, an unscrolled row gives cutLeft = -1, as no tab begins before 0. On the
    // right, 400 pixels of tabs shown up to 239 leave a cut, since 399 > 239.
    const bool cutRight = TotalWidth() - 1 > scrollOffset_ + area.right();
    if (cutLeft >= 0) {
        InitTabOption(&opt, cutLeft);
        // The style places the tear mark relative to the option's rectangle, so it first gets the
        // whole widget and then the mark's own place.
        opt.rect = rect();
        opt.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorLeft, &opt, this);
        p.drawPrimitive(QStyle::PE_IndicatorTabTearLeft, opt);
    }
    if (cutRight) {
        InitTabOption(&opt, count_ - 1);
        opt.rect = rect();
        opt.rect = style()->subElementRect(QStyle::SE_TabBarTearIndicatorRight, &opt, this);
        p.drawPrimitive(QStyle::PE_IndicatorTabTearRight, opt);
    }
}

void CPageSelector::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The layout starts again from offset 0, so a resize gives up a position reached with the
    // arrows and returns to the current tab, or to the start if there is none.
    LayoutButtons();
}

void CPageSelector::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    LayoutButtons();
}

void CPageSelector::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        measured_ = false;
        LayoutButtons();
        updateGeometry();
    }
    QWidget::changeEvent(e);
}

bool CPageSelector::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            SetHovered(static_cast<QHoverEvent*>(e)->position().toPoint());
            return true;
        case QEvent::HoverLeave:
            // A point above the tabs makes tabAt return -1, which clears the hover.
            SetHovered(QPoint(-1, -1));
            return true;
        default:
            return QWidget::event(e);
    }
}

void CPageSelector::SetHovered(const QPoint& pos) {
    const bool overButton = !leftButton_->isHidden() &&
                            (leftButton_->geometry().contains(pos) || rightButton_->geometry().contains(pos));
    const int index = overButton ? -1 : tabAt(pos);
    if (index == hovered_) return;
    // Repaints just the tab left and the tab entered; for index -1 the rectangle is empty and
    // nothing is repainted.
    update(tabRect(hovered_));
    hovered_ = index;
    update(tabRect(hovered_));
}

void CPageSelector::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    pressed_ = tabAt(e->position().toPoint());
    if (pressed_ < 0) return;
    QStyleOption opt;
    opt.initFrom(this);
    // The style decides whether a tab is selected on press or on release; mouseReleaseEvent asks
    // the same hint, so one click selects once.
    if (style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &opt, this) == QEvent::MouseButtonPress)
        setCurrentIndex(pressed_);
    update(tabRect(pressed_));
}

void CPageSelector::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // Cleared before selecting, so receivers of currentChanged find no tab pressed. Releasing over
    // another tab selects neither.
    const int pressed = std::exchange(pressed_, -1);
    if (pressed < 0) return;
    QStyleOption opt;
    opt.initFrom(this);
    if (style()->styleHint(QStyle::SH_TabBar_SelectMouseType, &opt, this) == QEvent::MouseButtonRelease &&
        tabAt(e->position().toPoint()) == pressed)
        setCurrentIndex(pressed);
    update(tabRect(pressed));
}

void CPageSelector::wheelEvent(QWheelEvent* e) {
    QStyleOption opt;
    opt.initFrom(this);
    if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, &opt, this) || count_ == 0) {
        e->ignore();
        return;
    }
    const QPoint angle = e->angleDelta();
    const int delta = std::abs(angle.y()) > std::abs(angle.x()) ? angle.y() : angle.x();
    // A page per notch (120) as the turns add up; a fast turn of several notches still steps one.
    wheelAngle_ += delta;
    if (std::abs(wheelAngle_) < 120) return;
    // Turning up, a positive angle, goes to the previous tab. Two turns of 60 make one step, and a
    // single turn of 300 also makes one, the rest being dropped. With no current tab, either
    // direction selects tab 0.
    const int step = wheelAngle_ > 0 ? -1 : 1;
    wheelAngle_ = 0;
    setCurrentIndex(std::clamp(current_ + step, 0, count_ - 1));
}

void CPageSelector::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right) {
        e->ignore();
        return;
    }
    // In a right-to-left layout the Right key goes back. At either end the clamped index equals
    // the current one, so setCurrentIndex does nothing and no signal is sent.
    const int offset = e->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left) ? -1 : 1;
    if (count_ > 0) setCurrentIndex(std::clamp(current_ + offset, 0, count_ - 1));
}

}  // namespace halvio
