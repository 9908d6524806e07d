#pragma once

// The colour box of the memo tool bar: a drop-down list of ten named colours and a last item
// "사용자 지정..." that opens the colour dialog. Each item shows a swatch and its name. After each
// choice of the user it posts WM_COLOR_CHOSEN (wParam 0, lParam 0) to its parent widget, which then
// reads GetChosenColor(). Colours are colour references (0x00BBGGRR). UI thread only.

#include <QColor>
#include <QComboBox>

#include <cstdint>

namespace halvio {

using COLORREF = std::uint32_t;

struct NamedColor {
    COLORREF color;
    const char* name;  // UTF-8
};
// The ten named colours in item order; the memo tool bar finds a text colour's item with it.
extern const NamedColor kColorTable[10];
constexpr COLORREF kInitialCustomColor = 0xFFFFFF;

class CColorComboBox : public QComboBox {
    Q_OBJECT
public:
    // Filled with the ten colours and "사용자 지정..." (white at first); item 0 is selected.
    explicit CColorComboBox(QWidget* parent = nullptr);

    // Adds an item whose value is colour; returns its index, or -1 when it could not be added.
    int InsertColor(const QString& name, COLORREF color);
    // The value of the selected item; 0 when none is selected.
    COLORREF GetChosenColor() const;
    COLORREF ItemColor(int index) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void OnActivated(int index);
};

// The drawing of one item (list items and the selection field alike) into r: the highlight and the
// inverted window text when selected, the focus rectangle, the swatch from r inset by 2 whose
// right edge is r.width() / 4, then the name at (r.left + r.width() / 4 + 2, r.top + 2). Without an
// item (an empty box) only the background and the focus rectangle are drawn.
void DrawColorItem(QPainter& painter, const QRect& r, const QString& text, COLORREF color, bool selected,
                   bool focused, bool disabled, const QPalette& palette, bool hasItem = true);

// Colour references keep red in the low byte.
COLORREF ToColorRef(const QColor& color);
QColor FromColorRef(COLORREF color);

}  // namespace halvio
