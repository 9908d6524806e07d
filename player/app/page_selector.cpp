#include "player/app/page_selector.h"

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

QSize CPageSelector::tabSizeHint(int index) const {
    QSize s = QTabBar::tabSizeHint(index);
    s.setWidth(std::max(s.width(), kMinimumTabWidth));
    return s;
}

QSize CPageSelector::minimumTabSizeHint(int index) const {
    QSize s = QTabBar::minimumTabSizeHint(index);
    s.setWidth(std::max(s.width(), kMinimumTabWidth));
    return s;
}

}  // namespace halvio
