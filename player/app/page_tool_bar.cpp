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
    // Hidden until the first pages; the bar itself is the frame's to hide at creation.
    selectorAction_->setVisible(false);
    selector_->setEnabled(false);
    // Only the student's own changes are told; the shown page is set with the signals blocked.
    connect(selector_, &CPageSelector::currentChanged, this, &CPageToolBar::pageChosen);
}

void CPageToolBar::SetPageCount(int n) {
    {
        const QSignalBlocker block(selector_);
        lastPage_ = n - 1;
        selector_->SetTabs(n, QIcon(PageTabImage()));
    }
    // Tabs that cannot be clicked would make the selector useless, so it is enabled with its pages.
    selector_->setEnabled(true);
    selectorAction_->setVisible(true);
    ShowPage(0);
}

int CPageToolBar::Limit(int page) const { return std::max(0, std::min(page, lastPage_)); }

void CPageToolBar::ShowPage(int page) {
    const QSignalBlocker block(selector_);
    selector_->setCurrentIndex(Limit(page));
}

int CPageToolBar::CurrentPage() const { return selector_->currentIndex(); }

void CPageToolBar::HidePages() {
    selectorAction_->setVisible(false);
    selector_->setEnabled(false);
    // Without its selector the bar is an empty band across the window: it goes with the pages,
    // and the next lecture's open shows it again.
    hide();
}

bool CPageToolBar::selectorShown() const { return selectorAction_->isVisible(); }

}  // namespace halvio
