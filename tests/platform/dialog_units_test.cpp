#include "platform/ui/dialog_units.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

namespace halvio {
namespace {

// In a fixed-pitch font every letter is as wide as the average: four units across are one
// character, eight down the font's height, whatever its size; parts of a character are cut, not
// rounded up.
TEST(DialogUnits, FollowTheCharacterOfTheFont) {
    for (const int pixels : {12, 24, 37}) {
        SCOPED_TRACE(pixels);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(pixels);
        ASSERT_TRUE(QFontInfo(font).fixedPitch());
        const QFontMetrics m(font);
        const int w = m.horizontalAdvance(QLatin1Char('x'));
        const int h = m.height();
        ASSERT_GT(w, 4);

        const DialogUnits units(font);
        EXPECT_EQ(units.X(4), w);
        EXPECT_EQ(units.Y(8), h);
        EXPECT_EQ(units.X(3), 3 * w / 4);
        EXPECT_EQ(units.Y(5), 5 * h / 8);
        EXPECT_EQ(units.X(0), 0);
        // Each side of a template's rectangle is converted by itself.
        EXPECT_EQ(units.Rect(QRect(8, 16, 40, 12)), QRect(2 * w, 2 * h, 10 * w, 12 * h / 8));
    }
}

}  // namespace
}  // namespace halvio
