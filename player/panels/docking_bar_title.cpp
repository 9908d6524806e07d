/*
 * Lays out and draws the strip at the head of the docking bar, with its place and contents
 * following from one stored mode. SetMode records the mode, and PlaceButtons, gripRect and
 * paintEvent each read it, so their pixel offsets have to agree: the room kept for the two buttons
 * is repeated in all three. The buttons act on the bar directly through signal connections, and
 * the bar's window title is read afresh at each paint.
 */
#include "player/panels/docking_bar_title.h"

#include "player/panels/docking_dialog_bar.h"

#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace halvio {

namespace {

constexpr int kGripWidth = 20;

// Without a focus policy of its own, a button leaves the keyboard focus where it was when clicked.
QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap pixmap) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(parent->style()->standardIcon(pixmap, nullptr, parent));
    button->setIconSize(QSize(10, 10));
    return button;
}

// A raised line: light on the top and left, dark on the bottom and right.
void DrawRaised(QPainter& p, const QRect& r, const QColor& light, const QColor& dark) {
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, the dark lines take the two corner pixels that both colours share, bottom left
    // and top right.
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

CDockingBarTitle::CDockingBarTitle(CDockingDialogBar* bar) : QWidget(bar), bar_(bar) {
    close_ = MakeButton(this, QStyle::SP_TitleBarCloseButton);
    toggle_ = MakeButton(this, QStyle::SP_TitleBarMaxButton);
    close_->setAccessibleName(QStringLiteral("닫기"));
    toggle_->setAccessibleName(QStringLiteral("도킹 전환"));
    connect(close_, &QToolButton::clicked, bar_, &CDockingDialogBar::OnCloseButton);
    connect(toggle_, &QToolButton::clicked, bar_, &CDockingDialogBar::ToggleDocking);
    PlaceButtons();
}

CDockingBarTitle::~CDockingBarTitle() = default;

// mode_ has to be stored before PlaceButtons, which picks its layout from it. A change of mode
// need not change the widget's size, so resizeEvent alone would not move the buttons.
void CDockingBarTitle::SetMode(Mode mode) {
    mode_ = mode;
    toggle_->setVisible(mode != Mode::Floating);
    updateGeometry();
    PlaceButtons();
    update();
}

QRect CDockingBarTitle::gripRect() const {
    switch (mode_) {
        case Mode::DockedVertical:
            // Ends short of the toggle: at a width of 200 the grip covers x 0 to 159, and the
            // toggle starts at 200 - 21 - 13 = 166.
            return QRect(0, 0, qMax(0, width() - 40), kGripWidth);
        case Mode::DockedHorizontal:
            // The buttons take y 10 to 34 here, 12 pixels each with the second 13 lower, so the
            // grip can start at 40.
            return QRect(0, 40, kGripWidth, qMax(0, height() - 40));
        case Mode::Floating:
            break;
    }
    return QRect();
}

QSize CDockingBarTitle::sizeHint() const { return QSize(kGripWidth, kGripWidth); }
QSize CDockingBarTitle::minimumSizeHint() const { return QSize(kGripWidth, kGripWidth); }

void CDockingBarTitle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceButtons();
}

void CDockingBarTitle::PlaceButtons() {
    const QRect r = rect();
    if (mode_ == Mode::DockedHorizontal) {
        // Down the left side: close at the top, the toggle 13 pixels below it.
        const QRect closeRect(r.left() + 7, r.top() + 10, 12, 12);
        close_->setGeometry(closeRect);
        toggle_->setGeometry(closeRect.translated(0, 13));
    } else {
        // Along the top: close at the right end, the toggle 13 pixels left of it.
        const QRect closeRect(r.left() + r.width() - 21, r.top() + 7, 11, 11);
        close_->setGeometry(closeRect);
        toggle_->setGeometry(closeRect.translated(-13, 0));
    }
}

void CDockingBarTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    p.setPen(pal.color(QPalette::ButtonText));
    const QRect r = rect();
    // Docked, the bar's name comes first and the grip lines fill the rest of the strip up to the
    // buttons, so that the strip reads as the panel's title.
    constexpr int kTextGap = 6;
    switch (mode_) {
        case Mode::DockedVertical: {
            // At a width of 200, r.right() is 199 and end is 161. A title 60 pixels wide starts at
            // 8, and the grip lines then fill x 74 to 160.
            const int end = r.right() - 38;
            const QString text =
                fontMetrics().elidedText(bar_->windowTitle(), Qt::ElideRight, qMax(0, end - (r.left() + 8)));
            const int textWidth = fontMetrics().horizontalAdvance(text);
            p.drawText(QRect(r.left() + 8, r.top(), textWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       text);
            // With no text to show, the lines start 2 pixels in instead of after the text gap.
            const int left = r.left() + 8 + (textWidth ? textWidth + kTextGap : 2);
            if (end - left > 0) {
                const QRect first(left, r.top() + 10, end - left, 3);
                DrawRaised(p, first, light, dark);
                DrawRaised(p, first.translated(0, 4), light, dark);
            }
            break;
        }
        case Mode::DockedHorizontal: {
            // Down the strip below the buttons, read with the head tilted right.
            const int top = r.top() + 38;
            const QString text =
                fontMetrics().elidedText(bar_->windowTitle(), Qt::ElideRight, qMax(0, r.bottom() - 10 - top));
            const int textWidth = fontMetrics().horizontalAdvance(text);
            p.save();
            // With the origin at the strip's top right and a quarter turn clockwise, the painter's
            // x runs down the strip and its y leftwards across it. The text rectangle is therefore
            // textWidth long and r.width() high.
            p.translate(r.left() + r.width(), top);
            p.rotate(90);
            p.drawText(QRect(0, 0, textWidth, r.width()), Qt::AlignVCenter | Qt::AlignLeft, text);
            p.restore();
            const int lineTop = top + (textWidth ? textWidth + kTextGap : 0);
            if (r.bottom() - 10 - lineTop > 0) {
                const QRect first(r.left() + 10, lineTop, 3, r.bottom() - 10 - lineTop);
                DrawRaised(p, first, light, dark);
                DrawRaised(p, first.translated(4, 0), light, dark);
            }
            break;
        }
        case Mode::Floating:
            // The right margin of 24 ends 3 pixels before the close button; the toggle is hidden
            // in this mode and needs no room.
            p.drawText(r.adjusted(4, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, bar_->windowTitle());
            break;
    }
}

}  // namespace halvio
