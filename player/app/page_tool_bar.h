#pragma once

// The page tool bar: a blank, always disabled button (32809), then the page selector. It shows the
// engine's current page (IPageBar) and tells of the student's own choice of a tab with
// pageChosen; what it is told to show it never reports back. The selector stays hidden and
// disabled until a lecture's pages are loaded, and the bar is hidden while there are none.

#include <QToolBar>

#include "player/engine/engine_interfaces.h"

namespace halvio {

class CPageSelector;

class CPageToolBar : public QToolBar, public IPageBar {
    Q_OBJECT
public:
    explicit CPageToolBar(QWidget* parent = nullptr);

    // Tabs "1".."n", the selector shown and usable, the first tab selected.
    void SetPageCount(int n) override;
    // Selects min(page, last page) (not below the first).
    void ShowPage(int page) override;
    // Hides the selector and the bar with it (the 보기 menu may still show the bar).
    void HidePages() override;
    // The selected page, 0-based; -1 while there are no pages.
    int CurrentPage() const;
    int lastPageIndex() const { return lastPage_; }

    // Its 1-pixel image and the button's frame.
    static constexpr int kBlankButtonWidth = 8;

    CPageSelector* selector() const { return selector_; }
    QAction* blankButton() const { return blank_; }
    bool selectorShown() const;

signals:
    // The student chose a tab (0-based): the page jump is for the lecture to run.
    void pageChosen(int page);

private:
    int Limit(int page) const;

    QAction* blank_ = nullptr;
    CPageSelector* selector_;
    QAction* selectorAction_;  // a tool bar widget is shown and hidden through its action
    int lastPage_ = -1;
};

}  // namespace halvio
