#include "player/memo/color_combo_box.h"

#include <algorithm>
#include <optional>

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "platform/messages.h"
#include "platform/ui/ui.h"

namespace halvio {

const NamedColor kColorTable[10] = {
    {0x000000, "검정"}, {0xFFFFFF, "흰색"}, {0x7F7F7F, "회색"},   {0x0000FF, "빨강"}, {0x007FFF, "오렌지"},
    {0x00FFFF, "노랑"}, {0x00FF00, "녹색"}, {0xFFFF00, "청녹색"}, {0xFF0000, "파랑"}, {0xFF00FF, "자홍색"},
};

namespace {

// The last item opens the colour dialog.
const char kCustomText[] = "사용자 지정...";
constexpr int kColorRole = Qt::UserRole;

// The list draws every item the same way as the box's closed field.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto color = static_cast<COLORREF>(index.data(kColorRole).toUInt());
        DrawColorItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(), color,
                      option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus,
                      !(option.state & QStyle::State_Enabled), option.palette);
    }

    // Fixed height: the text starts 2 pixels below the item's top and needs as much below.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), option.fontMetrics.height() + 4);
    }
};

}  // namespace

COLORREF ToColorRef(const QColor& color) {
    return static_cast<COLORREF>(color.red()) | static_cast<COLORREF>(color.green()) << 8 |
           static_cast<COLORREF>(color.blue()) << 16;
}

QColor FromColorRef(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setItemDelegate(new ColorItemDelegate(this));
    for (const NamedColor& c : kColorTable) InsertColor(QString::fromUtf8(c.name), c.color);
    InsertColor(QString::fromUtf8(kCustomText), kInitialCustomColor);
    setCurrentIndex(0);
    // activated, not currentIndexChanged: choosing the custom item again must open the dialog again.
    connect(this, &QComboBox::activated, this, &CColorComboBox::OnActivated);
}

int CColorComboBox::InsertColor(const QString& name, COLORREF color) {
    const int before = count();
    addItem(name);
    if (count() == before) return -1;
    const int index = count() - 1;
    setItemData(index, QVariant::fromValue(static_cast<uint>(color)), kColorRole);
    return index;
}

COLORREF CColorComboBox::ItemColor(int index) const {
    if (index < 0 || index >= count()) return 0;
    return static_cast<COLORREF>(itemData(index, kColorRole).toUInt());
}

COLORREF CColorComboBox::GetChosenColor() const { return ItemColor(currentIndex()); }

void CColorComboBox::OnActivated(int) {
    const int index = currentIndex();
    if (itemText(index) == QString::fromUtf8(kCustomText)) {
        // Cancelling keeps the value the item had, so the parent then reads the last custom colour.
        if (std::optional<QColor> chosen = ChooseColor(window(), QColor(0, 0, 0))) {
            setItemData(index, QVariant::fromValue(static_cast<uint>(ToColorRef(*chosen))), kColorRole);
            update();
        }
    }
    PostWindowMessage(parentWidget(), WM_COLOR_CHOSEN, 0, 0);
}

void CColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    const int index = currentIndex();
    // The closed field shows the chosen item as selected while the box has the focus.
    const bool focused = hasFocus() && !view()->isVisible();
    DrawColorItem(p, field, itemText(index), ItemColor(index), focused, focused, !isEnabled(), palette(),
                  index >= 0);
}

void DrawColorItem(QPainter& painter, const QRect& r, const QString& text, COLORREF color, bool selected,
                   bool focused, bool disabled, const QPalette& palette, bool hasItem) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // List items sit on the window background (Base) with window text (Text).
    const QColor window = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor windowText = palette.color(QPalette::Text);

    QColor textColor;
    if (selected) {
        textColor = QColor::fromRgb(windowText.rgb() ^ 0x00FFFFFFu);
        painter.fillRect(r, highlight);
    } else {
        textColor = windowText;
        painter.fillRect(r, window);
    }

    if (focused) {
        QPen pen(textColor, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }

    // The swatch ends at x = q itself (not r.left + q), so in a field that does not start at 0 it
    // is narrower than in the list.
    const int q = r.width() / 4;
    const QRect swatch(QPoint(r.left() + 2, r.top() + 2), QPoint(q - 1, r.bottom() - 2));

    if (hasItem) {
        QColor swatchColor = FromColorRef(color);
        if (disabled) {
            swatchColor = palette.color(QPalette::Disabled, QPalette::Text);
            textColor = swatchColor;
        }
        painter.setPen(textColor);
        painter.drawText(QRect(r.left() + q + 2, r.top() + 2, std::max(0, r.right() - (r.left() + q + 2) + 1),
                               std::max(0, r.bottom() - (r.top() + 2) + 1)),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        if (swatch.width() > 0 && swatch.height() > 0) {
            painter.fillRect(swatch, swatchColor);
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        }
    }
    painter.restore();
}

}  // namespace halvio
