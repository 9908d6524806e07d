#pragma once

// The page selector: one tab per page, numbered from 1, each at least 40 pixels wide, drawn and
// used as a tab bar with scroll buttons (a click or Left/Right selects, the wheel steps, the
// arrows scroll the row).
//
// A lecture may have a hundred thousand pages, so the tabs are not widgets or tab-bar entries:
// the selector keeps only the tabs' left edges (measured once per font and style) and draws the
// ones that show. Measuring, selecting, hit-testing and painting never walk every tab.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QTabBar;
class QToolButton;
class QStyleOptionTab;

namespace halvio {

class CPageSelector : public QWidget {
    Q_OBJECT
public:
    explicit CPageSelector(QWidget* parent = nullptr);
    ~CPageSelector() override;

    // Tabs "1".."count", all with the same icon; no tab is current until one is selected.
    void SetTabs(int count, const QIcon& icon);
    void Clear() { SetTabs(0, QIcon()); }

    int count() const { return count_; }
    QString tabText(int index) const;
    QIcon tabIcon(int index) const;
    bool isTabVisible(int index) const { return index >= 0 && index < count_; }
    // In the selector's coordinates, scrolled as it shows now; empty outside the tabs.
    QRect tabRect(int index) const;
    // The tab under a point of the selector, or -1.
    int tabAt(const QPoint& pos) const;

    int currentIndex() const { return current_; }
    // Selects a tab (out of range: nothing changes) and scrolls it into view; emits currentChanged.
    void setCurrentIndex(int index);

    QSize iconSize() const { return iconSize_; }
    void setIconSize(const QSize& size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Measures the tabs when the font, the style, the icon size or the tabs changed.
    void EnsureMeasured() const;
    int TabLeft(int index) const { return edges_[static_cast<std::size_t>(index)]; }
    int TabWidth(int index) const { return TabLeft(index + 1) - TabLeft(index); }
    int TotalWidth() const;
    // Where the tabs show, left of the scroll buttons while they are there, for bringing in the
    // tab of that index (-1: any).
    QRect ScrollArea(int index) const;
    void LayoutButtons();
    void MakeVisible(int index);
    void ScrollLeft();
    void ScrollRight();
    void SetHovered(const QPoint& pos);
    void InitTabOption(QStyleOptionTab* opt, int index) const;

    int count_ = 0;
    QIcon icon_;
    QSize iconSize_;
    int current_ = -1;
    int pressed_ = -1;
    int hovered_ = -1;
    int scrollOffset_ = 0;
    int wheelAngle_ = 0;

    // Measured: the left edge of every tab and the right edge of the last (count_ + 1 values).
    mutable std::vector<int> edges_;
    mutable int tabHeight_ = 0;
    mutable bool measured_ = false;
    // A hidden tab bar of one tab that measures as the style measures a tab of this selector.
    QTabBar* measure_;
    QToolButton* leftButton_;
    QToolButton* rightButton_;
};

}  // namespace halvio
