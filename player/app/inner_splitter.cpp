/*
 * Builds a vertical splitter whose panes cannot be dragged down to nothing, and paints its border
 * after the base class.
 */
#include "player/app/inner_splitter.h"

#include <QPainter>

namespace halvio {

CInnerSplitter::CInnerSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(false);
    setFrameShape(QFrame::NoFrame);
    setHandleWidth(3);
    // Keeps the child panes, which paint above their parent, off the border lines.
    setContentsMargins(1, 1, 1, 1);
}

void CInnerSplitter::paintEvent(QPaintEvent* event) {
    QSplitter::paintEvent(event);
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Base));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace halvio
