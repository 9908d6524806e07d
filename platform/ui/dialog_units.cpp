#include "platform/ui/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace halvio {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    // The average over the Latin letters, rounded to the nearest pixel.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX_ = std::max(1, (m.horizontalAdvance(letters) / 26 + 1) / 2);
    baseY_ = std::max(1, m.height());
}

}  // namespace halvio
