/*
 * Turns mouse and key input on the strip into calls of the bar's tracking: a left press starts it,
 * moves report global positions, a left release applies the result and Escape drops it. The drag
 * state lives in the bar, so isTracking() is asked before it is moved or stopped; a drag the bar
 * refused or ended by itself leaves the later events without effect.
 */
#include "player/panels/docking_bar_edge.h"

#include "player/panels/docking_dialog_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace halvio {

CDockingBarEdge::CDockingBarEdge(CDockingDialogBar* bar) : QWidget(bar), bar_(bar) {
    setFocusPolicy(Qt::ClickFocus);
    SetVertical(true);
}

CDockingBarEdge::~CDockingBarEdge() = default;

void CDockingBarEdge::SetVertical(bool vertical) {
    vertical_ = vertical;
    setCursor(vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    if (vertical) {
        // Fixing a dimension sets its minimum and maximum, so the other one, perhaps fixed at 6 by
        // the previous orientation, must be released or the edge could not stretch along the bar.
        setFixedWidth(kWidth);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(kWidth);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

QSize CDockingBarEdge::sizeHint() const { return QSize(kWidth, kWidth); }

void CDockingBarEdge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    p.fillRect(r, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void CDockingBarEdge::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    bar_->StartTracking();
    event->accept();
}

void CDockingBarEdge::mouseMoveEvent(QMouseEvent* event) {
    if (bar_->isTracking()) bar_->TrackTo(event->globalPosition().toPoint());
    event->accept();
}

void CDockingBarEdge::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && bar_->isTracking()) {
        // StopTracking works from the last position it was given, so the release point is passed
        // first.
        bar_->TrackTo(event->globalPosition().toPoint());
        bar_->StopTracking(true);
    }
    event->accept();
}

void CDockingBarEdge::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && bar_->isTracking()) {
        bar_->StopTracking(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace halvio
