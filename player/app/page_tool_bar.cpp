#include "player/app/page_tool_bar.h"

#include <QAction>
#include <QSignalBlocker>

#include <algorithm>

#include "player/app/command_ids.h"
#include "player/app/page_selector.h"
#include "player/res/player_resources.h"

namespace halvio {

CPageToolBar::CPageToolBar(QWidget* parent)
    : QToolBar(parent), selector_(new CPageSelector(this)), selectorAction_(nullptr) {
    // A narrow blank button before the selector. It carries no command and is never enabled,
    // whoever tries.
    blank_ = addAction(QString());
    blank_->setData(kIdPageBarBlank);
    blank_->setEnabled(false);
    connect(blank_, &QAction::changed, this, [this] {
        if (blank_->isEnabled()) blank_->setEnabled(false);
    });
    if (QWidget* button = widgetForAction(blank_)) button->setFixedWidth(kBlankButtonWidth);

    selector_->setObjectName(QString::number(kIdPageSelector));
    selector_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selectorAction_ = addWidget(selector_);
    HideSelector();
    // Only the user's own changes run the page jump here; programmatic ones are blocked.
    connect(selector_, &QTabBar::currentChanged, this, [this](int index) { emit pageSelected(index); });
}

void CPageToolBar::SetPageCount(int n) {
    {
        const QSignalBlocker block(selector_);
        // The tab bar lays all its tabs out again whenever a tab is added or removed, leaving out
        // only hidden ones: a thousand pages took a million tab measures. So the tabs are hidden
        // before they are removed, added hidden and shown together at the end, in one layout.
        // Last to first: hiding the current tab selects another shown one, which lays them all
        // out, so the current (first) tab goes last, when no other is left shown.
        for (int i = selector_->count() - 1; i >= 0; --i) selector_->setTabVisible(i, false);
        while (selector_->count() > 0) selector_->removeTab(selector_->count() - 1);
        lastPage_ = n - 1;
        const QIcon image(PageTabImage());
        for (int i = 1; i <= n; ++i)
            selector_->setTabVisible(selector_->addTab(image, QString::number(i)), false);
        for (int i = 0; i < n; ++i) selector_->setTabVisible(i, true);
    }
    // Tabs that cannot be clicked would make the selector useless, so it is enabled with its pages.
    selector_->setEnabled(true);
    selectorAction_->setVisible(true);
    SetCurPage(0);
}

int CPageToolBar::Limit(int page) const { return std::max(0, std::min(page, lastPage_)); }

void CPageToolBar::SetCurPage(int page) {
    SelectPageDirect(page);
    emit pageSelected(CurrentPage());
}

void CPageToolBar::SelectPageDirect(int page) {
    const QSignalBlocker block(selector_);
    selector_->setCurrentIndex(Limit(page));
}

int CPageToolBar::CurrentPage() const { return selector_->currentIndex(); }

void CPageToolBar::HideSelector() {
    selectorAction_->setVisible(false);
    selector_->setEnabled(false);
}

bool CPageToolBar::selectorShown() const { return selectorAction_->isVisible(); }

}  // namespace halvio
