/*
 * Translates the slider's actions and the mouse and key releases into SliderCode values, all sent
 * through scrolled. A drag gives ThumbTrack for its moves, then ThumbPosition and last EndTrack on
 * release. Apart from that, the class remembers where the thumb was last painted, so that value
 * changes too small to see cost no repaint.
 */
#include "player/app/position_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace halvio {

CPositionSlider::CPositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    setRange(0, 0);
    // actionTriggered reports user actions, not setValue, so positions set during playback send no
    // scroll code. It comes when sliderPosition() has moved but value() has not, so a receiver has
    // to read sliderPosition().
    connect(this, &QAbstractSlider::actionTriggered, this, &CPositionSlider::OnAction);
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { emit scrolled(SliderCode::ThumbPosition); });
}

void CPositionSlider::OnAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderSingleStepSub:
            emit scrolled(SliderCode::LineStep);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            emit scrolled(SliderCode::PageRight);
            break;
        case QAbstractSlider::SliderPageStepSub:
            emit scrolled(SliderCode::PageLeft);
            break;
        case QAbstractSlider::SliderMove:
            emit scrolled(SliderCode::ThumbTrack);
            break;
        case QAbstractSlider::SliderToMinimum:
            emit scrolled(SliderCode::Top);
            break;
        case QAbstractSlider::SliderToMaximum:
            emit scrolled(SliderCode::Bottom);
            break;
        default:
            break;
    }
}

void CPositionSlider::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    QSlider::mousePressEvent(event);
}

void CPositionSlider::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first: it lets go of the thumb and emits sliderReleased, which puts
    // ThumbPosition before EndTrack.
    QSlider::mouseReleaseEvent(event);
    if (pressed_) {
        pressed_ = false;
        emit scrolled(SliderCode::EndTrack);
    }
}

void CPositionSlider::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    // A held key repeats its release events as well. Only the real release counts, so a held arrow
    // key gives many LineStep codes and one EndTrack.
    if (!event->isAutoRepeat()) emit scrolled(SliderCode::EndTrack);
}

void CPositionSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // Taken after painting, because sliderChange compares with what is on the screen.
    paintedHandle_ = HandleRect();
}

// On a slider 150 px wide, one pixel of an hour's track is at least 24 s, so some 240 updates in a
// row can share one thumb rectangle. Other kinds of change, such as a new range, go straight to
// the base class.
void CPositionSlider::sliderChange(SliderChange change) {
    // While a track plays the value moves ten times a second, mostly by less than a pixel of the
    // thumb: a new value that leaves the thumb where it was painted needs no repaint.
    if (change == SliderValueChange && HandleRect() == paintedHandle_) return;
    QSlider::sliderChange(change);
}

// Asks the style for the thumb in the slider's present state. Painting and comparing both use this
// result, so equal rectangles mean an unmoved thumb.
QRect CPositionSlider::HandleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

}  // namespace halvio
