#pragma once

// A page object's child window (GIF host, web browser) as the document sees it: a widget in the
// display view's drawing area. The widget belongs to its parent widget as well, so it may go first
// (with the view); the object then simply holds nothing. UI thread only.

#include <QPointer>
#include <QWidget>

#include "player/document/child_window.h"

namespace halvio {

class CChildWidgetWindow : public IChildWindow {
public:
    explicit CChildWidgetWindow(QWidget* widget) : widget_(widget) {}
    // Hides the widget at once and deletes it from the event loop: destruction may be asked for
    // while the view paints.
    ~CChildWidgetWindow() override;
    CChildWidgetWindow(const CChildWidgetWindow&) = delete;
    CChildWidgetWindow& operator=(const CChildWidgetWindow&) = delete;

    void Show() override;
    void Hide() override;
    bool IsShown() const override;
    void Move(int x, int y, int width, int height) override;
    QRect Geometry() const override;

    QWidget* widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
};

}  // namespace halvio
