#pragma once

// The inner edge of the docking bar: a 6-pixel strip on the side that faces the frame's centre.
// Dragging it resizes the bar (the bar draws the outline and applies the size); Escape, or the
// window losing activation, cancels the drag and leaves the size as it was.

#include <QWidget>

namespace halvio {

class CDockingDialogBar;

class CDockingBarEdge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 6;

    explicit CDockingBarEdge(CDockingDialogBar* bar);
    ~CDockingBarEdge() override;

    // true: the edge runs along a bar docked left or right and is dragged sideways.
    void SetVertical(bool vertical);
    bool vertical() const { return vertical_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CDockingDialogBar* bar_;
    bool vertical_ = true;
};

}  // namespace halvio
