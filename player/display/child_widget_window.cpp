/*
 * Passes calls on to one child widget, acting only on a real change and doing nothing once the
 * widget is gone.
 */
#include "player/display/child_widget_window.h"

#include <algorithm>

namespace halvio {

CChildWidgetWindow::~CChildWidgetWindow() {
    if (!widget_) return;
    widget_->hide();
    widget_->deleteLater();
}

void CChildWidgetWindow::Show() {
    if (widget_ && widget_->isHidden()) widget_->show();
}

void CChildWidgetWindow::Hide() {
    if (widget_ && !widget_->isHidden()) widget_->hide();
}

// isHidden() tells the widget's own state, so this stays true while merely a parent is hidden.
bool CChildWidgetWindow::IsShown() const { return widget_ && !widget_->isHidden(); }

void CChildWidgetWindow::Move(int x, int y, int width, int height) {
    if (!widget_) return;
    const QRect wanted(x, y, std::max(0, width), std::max(0, height));
    if (widget_->geometry() != wanted) widget_->setGeometry(wanted);
}

QRect CChildWidgetWindow::Geometry() const { return widget_ ? widget_->geometry() : QRect(); }

}  // namespace halvio
