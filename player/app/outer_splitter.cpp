/*
 * Divides a height between rows, with a bar whose thickness and dragging follow one flag.
 * SetBarsHidden stores the flag, and the handles that createHandle makes read it at each mouse
 * event, so no handle has to be told of a change. RowSpace and the resized signal let an owner
 * work out the row heights itself.
 */
#include "player/app/outer_splitter.h"

#include <QMouseEvent>
#include <QSplitterHandle>

namespace halvio {

namespace {

constexpr int kHiddenBar = 1;
constexpr int kShownBar = 7;

// A bar that finds no hit while its splitter's bars are hidden: no drag, no sizing cursor.
class OuterSplitterHandle : public QSplitterHandle {
public:
    OuterSplitterHandle(Qt::Orientation o, COuterSplitter* parent)
        : QSplitterHandle(o, parent), outer_(parent) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (outer_->barsHidden()) return e->ignore();
        QSplitterHandle::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (outer_->barsHidden()) return e->ignore();
        QSplitterHandle::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (outer_->barsHidden()) return e->ignore();
        QSplitterHandle::mouseReleaseEvent(e);
    }

private:
    COuterSplitter* outer_;
};

}  // namespace

COuterSplitter::COuterSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setChildrenCollapsible(false);
    setFrameShape(QFrame::NoFrame);
    setHandleWidth(kShownBar);
}

void COuterSplitter::SetBarsHidden(bool hidden) {
    barsHidden_ = hidden;
    setHandleWidth(hidden ? kHiddenBar : kShownBar);
    // Handle 0 is the one QSplitter keeps hidden before the first widget, so the bars start at 1.
    for (int i = 1; i < count(); ++i) {
        if (hidden)
            handle(i)->setCursor(Qt::ArrowCursor);
        else
            handle(i)->setCursor(Qt::SplitVCursor);
    }
    update();
}

int COuterSplitter::RowSpace() const { return height() - (count() > 1 ? handleWidth() : 0); }

QSplitterHandle* COuterSplitter::createHandle() { return new OuterSplitterHandle(orientation(), this); }

void COuterSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // The base class has laid the rows out by now, so a directly connected receiver can set their
    // heights again.
    emit resized();
}

}  // namespace halvio
