#include "player/memo/hover_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace halvio {

namespace {

// The mouse counts as resting over the button after this long without leaving it.
constexpr int kHoverMs = 1;
// The tip waits this long after the last move, whatever the desktop's own tool-tip delay is.
constexpr int kTipDelayMs = 100;

}  // namespace

CHoverButton::CHoverButton(QWidget* parent) : QAbstractButton(parent) {
    // Moves must arrive without a mouse button held, or the hot state would never be found.
    setMouseTracking(true);

    hoverTimer_ = new QTimer(this);
    hoverTimer_->setObjectName("hoverTimer");
    hoverTimer_->setSingleShot(true);
    hoverTimer_->setInterval(kHoverMs);
    connect(hoverTimer_, &QTimer::timeout, this, [this] {
        if (!tracking_) return;
        hot_ = true;
        update();
    });

    tipTimer_ = new QTimer(this);
    tipTimer_->setObjectName("tipTimer");
    tipTimer_->setSingleShot(true);
    tipTimer_->setInterval(kTipDelayMs);
    connect(tipTimer_, &QTimer::timeout, this, [this] {
        if (!tipActive_ || tipText_.isEmpty() || !tracking_) return;
        QToolTip::showText(mapToGlobal(restingAt_), tipText_, this, rect());
    });
}

bool CHoverButton::LoadStripBitmap(const QPixmap& strip) {
    strip_ = strip;
    frameWidth_ = strip.width() / 4;
    frameHeight_ = strip.height();
    resize(frameWidth_, frameHeight_);
    updateGeometry();
    update();
    return true;
}

void CHoverButton::SetToolTipText(const QString& text, bool activate) {
    if (text.isEmpty()) return;
    tipText_ = text;
    tipActive_ = activate;
    if (!tipActive_) {
        tipTimer_->stop();
        if (QToolTip::isVisible() && QToolTip::text() == tipText_) QToolTip::hideText();
    }
}

void CHoverButton::SetButtonEnabled(bool enabled) {
    enabled_ = enabled;
    update();
}

void CHoverButton::SetPressed(bool pressed) {
    pressed_ = pressed;
    update();
}

CHoverButton::Frame CHoverButton::CurrentFrame() const {
    if (!enabled_) return kDisabled;
    if (pressed_) return kPressed;
    if (isDown()) return kPressed;
    if (hot_) return kHot;
    return kNormal;
}

QSize CHoverButton::sizeHint() const { return QSize(frameWidth_, frameHeight_); }

void CHoverButton::paintEvent(QPaintEvent*) {
    if (strip_.isNull() || frameWidth_ <= 0) return;
    QPainter p(this);
    // A plain copy: the frame's pixels replace what was there, alpha included.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawPixmap(0, 0, strip_, static_cast<int>(CurrentFrame()) * frameWidth_, 0, frameWidth_, frameHeight_);
}

void CHoverButton::mouseMoveEvent(QMouseEvent* e) {
    if (!tracking_) {
        tracking_ = true;
        hoverTimer_->start();
    }
    // The tip appears once the mouse has rested, so every move starts the wait again; it shows
    // where the mouse came to rest.
    restingAt_ = e->position().toPoint();
    if (tipActive_ && !tipText_.isEmpty()) tipTimer_->start();
    QAbstractButton::mouseMoveEvent(e);
}

void CHoverButton::leaveEvent(QEvent* e) {
    tracking_ = false;
    hot_ = false;
    hoverTimer_->stop();
    tipTimer_->stop();
    if (QToolTip::isVisible() && QToolTip::text() == tipText_) QToolTip::hideText();
    update();
    QAbstractButton::leaveEvent(e);
}

bool CHoverButton::event(QEvent* e) {
    // The button shows its own tip on its own delay; the desktop's tip request would otherwise
    // travel on to the parent and show the parent's tip over the button.
    if (e->type() == QEvent::ToolTip) {
        e->accept();
        return true;
    }
    return QAbstractButton::event(e);
}

}  // namespace halvio
