#pragma once

// The page tool bar: a blank, always disabled button (32809), then the page selector. The current page,
// everywhere in the player, is the selector's selection (0-based; -1 while there are no pages). The selector
// stays hidden and disabled until a lecture's pages are loaded.

#include <QToolBar>

namespace halvio {

class CPageSelector;

class CPageToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CPageToolBar(QWidget* parent = nullptr);

    // Tabs "1".."n", the selector shown and usable, then SetCurPage(0).
    void SetPageCount(int n);
    // Selects min(page, last page) (not below the first) and runs the page jump (pageSelected).
    void SetCurPage(int page);
    // Selects a page without the page jump (the engine's own page moves).
    void SelectPageDirect(int page);
    int CurrentPage() const;
    int lastPageIndex() const { return lastPage_; }
    // After a lecture closes.
    void HideSelector();

    // Its 1-pixel image and the button's frame.
    static constexpr int kBlankButtonWidth = 8;

    CPageSelector* selector() const { return selector_; }
    QAction* blankButton() const { return blank_; }
    bool selectorShown() const;

signals:
    // The page jump: the selector shows another page, by the user or by SetCurPage.
    void pageSelected(int page);

private:
    int Limit(int page) const;

    QAction* blank_ = nullptr;
    CPageSelector* selector_;
    QAction* selectorAction_;  // a tool bar widget is shown and hidden through its action
    int lastPage_ = -1;
};

}  // namespace halvio
