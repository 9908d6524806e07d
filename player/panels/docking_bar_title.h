#pragma once

// The title bar of the docking bar. Docked, it shows the grip (two raised lines), the close button
// and the dock-toggle button: along the top when the bar is docked left or right, down the left
// side when it is docked at the top or bottom. Floating, it is a small caption with the bar's
// title and the close button only. Presses outside the buttons are left to the dock widget, which
// drags the bar and toggles it on a double click. Docked, the title is written before the grip.

#include <QWidget>

class QToolButton;

namespace halvio {

class CDockingDialogBar;

class CDockingBarTitle : public QWidget {
    Q_OBJECT
public:
    enum class Mode { DockedVertical, DockedHorizontal, Floating };

    explicit CDockingBarTitle(CDockingDialogBar* bar);
    ~CDockingBarTitle() override;

    void SetMode(Mode mode);
    Mode mode() const { return mode_; }

    QToolButton* closeButton() const { return close_; }
    QToolButton* toggleButton() const { return toggle_; }
    // The area that starts a drag of the bar, in this widget's coordinates (empty when floating).
    QRect gripRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceButtons();

    CDockingDialogBar* bar_;
    QToolButton* close_ = nullptr;   // child
    QToolButton* toggle_ = nullptr;  // child
    Mode mode_ = Mode::DockedVertical;
};

}  // namespace halvio
