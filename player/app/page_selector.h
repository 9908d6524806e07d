#pragma once

// The page selector: one tab per page, numbered from 1, each at least 40 pixels wide.

#include <QTabBar>

namespace halvio {

class CPageSelector : public QTabBar {
    Q_OBJECT
public:
    explicit CPageSelector(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
};

}  // namespace halvio
