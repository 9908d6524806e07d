#pragma once

// Dialog units, in which dialog templates give their sizes: a quarter of the font's average
// character width across, an eighth of its height down.

#include <QRect>

class QFont;

namespace halvio {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int dlu) const { return dlu * baseX_ / 4; }
    int Y(int dlu) const { return dlu * baseY_ / 8; }
    QRect Rect(const QRect& r) const { return QRect(X(r.x()), Y(r.y()), X(r.width()), Y(r.height())); }

private:
    int baseX_;
    int baseY_;
};

}  // namespace halvio
