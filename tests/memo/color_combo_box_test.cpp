/*
 * Exercises the colour box the way its tool bar meets it: the items it starts with, the notice it
 * sends its parent after a choice, and the pixels it paints. Notices are posted, not sent, so a
 * test makes its choice, calls Deliver and only then reads the parent's counters. Tests that
 * choose an item create a UiScript first, which records the dialogs shown and hands out the queued
 * answers. The drawing tests paint into an image and compare exact pixels, which depends on flat,
 * distinct colours for background, text and swatch.
 */
#include "player/memo/color_combo_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>

#include "platform/messages.h"
#include "platform/ui/ui.h"
#include "test_support.h"

namespace halvio {
namespace {

// The tool bar's part: counts the colour box's notices.
class CountingParent : public QWidget, public WindowMessageReceiver {
public:
    int colorChosen = 0;
    // Whatever else reaches WindowProc, so that a wrong or malformed notice is counted and not
    // lost.
    int others = 0;

    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
        // Both parameters must be zero. A WM_COLOR_CHOSEN that carries a value counts under
        // others, so a check that others is 0 covers the parameters too.
        if (message == WM_COLOR_CHOSEN && wParam == 0 && lParam == 0)
            ++colorChosen;
        else
            ++others;
        return 0;
    }

protected:
    // An event that is not a window message must still reach QWidget::event, or the widget would
    // lose its ordinary handling.
    bool event(QEvent* e) override { return DispatchWindowMessage(*this, e) || QWidget::event(e); }
};

// What the user's choice of an item does: the box selects it and reports it as activated.
void Choose(CColorComboBox& box, int index) {
    // Qt emits activated only for a user's action, so setCurrentIndex alone would not trigger the
    // box's reaction. The index is set first so that a handler asking for the current item finds
    // the new one.
    box.setCurrentIndex(index);
    emit box.activated(index);
}

// Delivers what the box posted.
void Deliver(CountingParent& parent) { QCoreApplication::sendPostedEvents(&parent); }

TEST(ColorComboBoxTest, StartsWithTheTenColoursAndCustomOnBlack) {
    CountingParent parent;
    CColorComboBox box(&parent);
    struct Item {
        const char* name;
        COLORREF color;
    };
    // The references hold blue, green and red from high byte to low: 0x007FFF is red 255, green
    // 127, blue 0, an orange.
    const Item expected[] = {{"검정", 0x000000},   {"흰색", 0xFFFFFF},          {"회색", 0x7F7F7F},
                             {"빨강", 0x0000FF},   {"오렌지", 0x007FFF},        {"노랑", 0x00FFFF},
                             {"녹색", 0x00FF00},   {"청녹색", 0xFFFF00},        {"파랑", 0xFF0000},
                             {"자홍색", 0xFF00FF}, {"사용자 지정...", 0xFFFFFF}};
    // Fatal on a mismatch, because the loop below addresses items 0 to 10 by number.
    ASSERT_EQ(box.count(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(box.itemText(i), QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(box.ItemColor(i), expected[i].color) << i;
        // Only the ten named colours are compared with kColorTable; item 10 is the custom one,
        // whose colour can change.
        if (i < 10) {
            EXPECT_EQ(kColorTable[i].color, expected[i].color) << i;
        }
    }
    EXPECT_FALSE(box.isEditable());
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), "검정");
    EXPECT_EQ(box.GetChosenColor(), 0u);
    // Without this a notice posted during construction would still sit in the queue, and the zero
    // below would prove nothing.
    Deliver(parent);
    EXPECT_EQ(parent.colorChosen, 0);  // filling the box is not a choice
}

TEST(ColorComboBoxTest, ConvertsColoursToReferencesWithRedLow) {
    // Red 0x12 goes to the lowest byte, green 0x34 to the next and blue 0x56 to the third, giving
    // 0x563412.
    EXPECT_EQ(ToColorRef(QColor(0x12, 0x34, 0x56)), 0x563412u);
    EXPECT_EQ(FromColorRef(0x563412), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(FromColorRef(0xFF007FFF), QColor(255, 127, 0));  // the unused top byte is ignored
}

TEST(ColorComboBoxTest, ANamedColourPostsOneNoticeAndOpensNoDialog) {
    UiScript script;
    CountingParent parent;
    CColorComboBox box(&parent);
    Choose(box, 3);
    Deliver(parent);
    EXPECT_EQ(parent.colorChosen, 1);
    EXPECT_EQ(parent.others, 0);
    EXPECT_EQ(box.GetChosenColor(), 0x0000FFu);
    // Only the custom item may ask for a colour; item 3 has a fixed one.
    EXPECT_TRUE(script.shown().empty());
}

TEST(ColorComboBoxTest, KeyboardChoicePostsOneNotice) {
    UiScript script;
    CountingParent parent;
    // On the heap because the parent owns it: the parent's destructor deletes its child widgets.
    auto* box = new CColorComboBox(&parent);
    // Goes through the combo box's own key handling instead of Choose, so the activated signal
    // comes from Qt. From black at index 0, Down leads to white at index 1.
    QTest::keyClick(box, Qt::Key_Down);
    Deliver(parent);
    EXPECT_EQ(box->currentText(), "흰색");
    EXPECT_EQ(box->GetChosenColor(), 0xFFFFFFu);
    EXPECT_EQ(parent.colorChosen, 1);
}

TEST(ColorComboBoxTest, CustomTakesTheConfirmedColourAndKeepsItWhenCancelled) {
    UiScript script;
    CountingParent parent;
    CColorComboBox box(&parent);

    // Cancelled first: the item's starting white.
    Choose(box, 10);
    Deliver(parent);
    // A cancelled dialog still posts a notice, since the custom item was chosen all the same. The
    // count therefore rises with each of the three choices in this test.
    EXPECT_EQ(parent.colorChosen, 1);
    EXPECT_EQ(box.GetChosenColor(), 0xFFFFFFu);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, UiShown::Color);

    UiAnswer confirmed;
    confirmed.color = QColor(10, 20, 30);
    script.Queue(confirmed);
    Choose(box, 10);  // chosen again while already selected: the dialog opens again
    Deliver(parent);
    EXPECT_EQ(parent.colorChosen, 2);
    // 10, 20, 30 are 0x0A, 0x14, 0x1E, and with red lowest they make 0x1E140A.
    EXPECT_EQ(box.ItemColor(10), 0x1E140Au);
    EXPECT_EQ(box.GetChosenColor(), 0x1E140Au);
    // The confirmed colour replaces the one stored with item 10; it neither renames the item nor
    // adds another.
    EXPECT_EQ(box.itemText(10), "사용자 지정...");
    EXPECT_EQ(box.count(), 11);

    // Cancelled again: the last custom colour stays.
    Choose(box, 10);
    Deliver(parent);
    EXPECT_EQ(parent.colorChosen, 3);
    EXPECT_EQ(box.GetChosenColor(), 0x1E140Au);
    EXPECT_EQ(script.shown().size(), 3u);

    // The named colours are untouched by the custom one.
    EXPECT_EQ(box.ItemColor(1), 0xFFFFFFu);
}

// A palette whose colours tell every part of an item apart.
QPalette ItemPalette() {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(250, 250, 240));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::Text, QColor(0x20, 0x40, 0x60));
    // Must come after the plain Text colour: setColor without a group writes all groups and would
    // overwrite this one.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return palette;
}

// Glyphs in one flat colour, so text pixels can be told from the rest exactly.
QFont SolidFont() {
    QFont font = QApplication::font();
    // A pixel size keeps the glyph height independent of the display's resolution.
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QImage PaintItem(const QRect& r, const QString& text, COLORREF color, bool selected, bool focused,
                 bool disabled) {
    // Leaves nine columns and four rows beyond the item, filled with a colour no item uses, so
    // that painting outside r shows up.
    QImage image(r.right() + 10, r.bottom() + 5, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    QPainter p(&image);
    p.setFont(SolidFont());
    DrawColorItem(p, r, text, color, selected, focused, disabled, ItemPalette());
    return image;
}

// Both edges of the area are included, as right() and bottom() name the last column and row. The
// area must lie within the image, and a pixel counts only on an exact match.
int CountColor(const QImage& image, const QRect& area, const QColor& color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == color.rgb()) ++n;
    return n;
}

TEST(ColorComboBoxTest, DrawsAnItemWithItsSwatchAndName) {
    const QColor highlight(0, 0, 128), base(250, 250, 240), text(0x20, 0x40, 0x60);
    // The selected item's text colour is the palette's Text with each channel taken from 0xFF:
    // 0x20, 0x40, 0x60 become 0xDF, 0xBF, 0x9F.
    const QColor inverted(0xDF, 0xBF, 0x9F), grey(0x80, 0x80, 0x80);
    struct Case {
        const char* what;
        QRect r;
        bool selected, disabled;
        QColor background, text, swatch;
    };
    // The background follows selection alone, while disabling turns both name and swatch grey,
    // selected or not.
    const Case cases[] = {
        {"plain", QRect(0, 0, 200, 20), false, false, base, text, QColor(255, 0, 0)},
        {"selected", QRect(0, 0, 200, 20), true, false, highlight, inverted, QColor(255, 0, 0)},
        {"disabled", QRect(0, 0, 200, 20), false, true, base, grey, grey},
        {"selected and disabled", QRect(0, 0, 200, 20), true, true, highlight, grey, grey},
        // The swatch still ends at x = q, not at r.left + q.
        {"shifted", QRect(20, 4, 200, 20), true, false, highlight, inverted, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = PaintItem(c.r, "빨강", 0x0000FF, c.selected, false, c.disabled);
        const int q = c.r.width() / 4;  // 50
        const int top = c.r.top() + 2, bottom = c.r.bottom() - 2;
        // For the item at the origin the frame spans x 2 to 49 and y 2 to 17. For the shifted one
        // it spans x 22 to 49, so the swatch gets narrower as the item moves right.
        const int left = c.r.left() + 2, right = q - 1;
        const int midY = (top + bottom) / 2;

        // The swatch: a black frame around the item's colour, on the item's background.
        EXPECT_EQ(QColor(image.pixel(left, midY)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel(right, midY)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel((left + right) / 2, top)), QColor(Qt::black));
        EXPECT_EQ(QColor(image.pixel((left + right) / 2, bottom)), QColor(Qt::black));
        // The area within the one-pixel frame, 46 by 14 pixels for an unshifted item; every one of
        // them must have the swatch colour.
        const QRect inside(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1));
        EXPECT_EQ(CountColor(image, inside, c.swatch), inside.width() * inside.height());
        EXPECT_EQ(QColor(image.pixel(left - 1, midY)), c.background);
        EXPECT_EQ(QColor(image.pixel(right + 1, midY)), c.background);
        EXPECT_EQ(QColor(image.pixel(left, top - 1)), c.background);
        EXPECT_EQ(QColor(image.pixel(left, bottom + 1)), c.background);
        // Outside the item nothing is painted.
        EXPECT_EQ(QColor(image.pixel(c.r.right() + 1, midY)), QColor(1, 2, 3));

        // The name, from x = r.left + q + 2 on, in the text colour and in no other text colour.
        const QRect textArea(QPoint(right + 1, c.r.top()), c.r.bottomRight());
        // Unlike the swatch's right edge, the name does move with the item: it starts at 52
        // unshifted and at 72 when shifted by 20.
        const int textX = c.r.left() + q + 2;
        // How many pixels a name covers depends on the font, so only a low minimum is asked for.
        EXPECT_GT(CountColor(image, textArea, c.text), 10);
        EXPECT_EQ(
            CountColor(image, QRect(QPoint(right + 1, c.r.top()), QPoint(textX - 1, c.r.bottom())), c.text),
            0);
        // Each colour that belongs to another state must be absent, which catches a name drawn
        // twice or in the wrong state.
        for (const QColor& other : {text, inverted, grey}) {
            if (other != c.text) {
                EXPECT_EQ(CountColor(image, textArea, other), 0) << other.name().toStdString();
            }
        }
        EXPECT_EQ(QColor(image.pixel(c.r.right(), c.r.bottom())), c.background);
    }
}

TEST(ColorComboBoxTest, DrawsTheFocusRectangleOnlyWithFocus) {
    const QRect r(0, 0, 200, 20);
    const QColor highlight(0, 0, 128);
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        const QImage image = PaintItem(r, "검정", 0x000000, true, focused, false);
        // The item is selected, so without focus its top row is 200 highlight pixels. The focus
        // rectangle must change some of them, but its exact pattern is left open.
        const QRect topRow(0, 0, 200, 1);
        const int onHighlight = CountColor(image, topRow, highlight);
        if (focused) {
            EXPECT_LT(onHighlight, 200);
        } else {
            EXPECT_EQ(onHighlight, 200);
        }
    }
}

TEST(ColorComboBoxTest, TheListDrawsItemsWithTheSameSwatches) {
    CColorComboBox box;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 20);
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    option.palette = ItemPalette();
    option.font = SolidFont();
    // Setting the option's font does not update its metrics, so they are set separately for the
    // size check below.
    option.fontMetrics = QFontMetrics(option.font);
    QImage image(120, 20, QImage::Format_RGB32);
    QPainter p(&image);
    // Calls the list's delegate directly, so no popup has to open. Row 5 is yellow, 0x00FFFF as a
    // reference.
    box.view()->itemDelegate()->paint(&p, option, box.model()->index(5, 0));
    p.end();
    // With a width of 120 the quarter is 30, so x = 10 falls well inside the swatch.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(255, 255, 0));  // 노랑
    EXPECT_EQ(QColor(image.pixel(119, 19)), QColor(0, 0, 128));
    EXPECT_GE(box.view()->itemDelegate()->sizeHint(option, box.model()->index(5, 0)).height(),
              option.fontMetrics.height() + 4);
}

TEST(ColorComboBoxTest, TheClosedFieldShowsTheChosenColour) {
    UiScript script;
    CountingParent parent;
    auto* box = new CColorComboBox(&parent);
    box->resize(160, 24);
    // grab() renders the box without it being shown. The threshold of 20 pixels asks for a real
    // patch of the colour while leaving the field's exact layout to the style.
    const auto shows = [&](const QColor& color) {
        const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return CountColor(image, image.rect(), color) > 20;
    };
    Choose(*box, 3);
    EXPECT_TRUE(shows(QColor(255, 0, 0)));

    UiAnswer confirmed;
    // Matches none of the ten named colours, so finding it can only mean that the custom item was
    // drawn.
    confirmed.color = QColor(10, 200, 30);
    script.Queue(confirmed);
    Choose(*box, 10);
    EXPECT_TRUE(shows(QColor(10, 200, 30)));
    EXPECT_FALSE(shows(QColor(255, 0, 0)));
}

}  // namespace
}  // namespace halvio
