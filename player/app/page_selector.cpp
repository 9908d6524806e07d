#include "player/app/page_selector.h"

#include <QEvent>

#include <algorithm>

namespace halvio {

namespace {
constexpr int kMinimumTabWidth = 40;
}

CPageSelector::CPageSelector(QWidget* parent) : QTabBar(parent) {
    setExpanding(false);
    setUsesScrollButtons(true);
    setDrawBase(false);
    setIconSize(QSize(14, 15));
}

const CPageSelector::Hints& CPageSelector::HintsOf(int index) const {
    const Key key{tabText(index), tabIcon(index).cacheKey()};
    if (const auto it = hints_.constFind(key); it != hints_.constEnd()) return *it;
    // The base measures the minimum through tabSizeHint(); that call must reach the base too.
    measuring_ = true;
    Hints h{QTabBar::tabSizeHint(index), QTabBar::minimumTabSizeHint(index)};
    measuring_ = false;
    h.size.setWidth(std::max(h.size.width(), kMinimumTabWidth));
    h.minimum.setWidth(std::max(h.minimum.width(), kMinimumTabWidth));
    return *hints_.insert(key, h);
}

QSize CPageSelector::tabSizeHint(int index) const {
    if (measuring_) return QTabBar::tabSizeHint(index);
    return HintsOf(index).size;
}

QSize CPageSelector::minimumTabSizeHint(int index) const { return HintsOf(index).minimum; }

void CPageSelector::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) hints_.clear();
    QTabBar::changeEvent(e);
}

}  // namespace halvio
