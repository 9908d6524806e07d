#pragma once

// An animated GIF shown in a child window of the display view, placed in unzoomed page units: it
// keeps its place when the view is zoomed or scrolled. The host window is made when the object is
// first loaded (if a display view exists) and lives as long as the object; the view only shows and
// hides it.

#include <memory>

#include "player/document/child_window.h"
#include "player/document/draw_object.h"

namespace halvio {

class CGifObject : public CDrawObject {
public:
    CGifObject();
    ~CGifObject() override;

    // The common record; then, once per object, the host window with the GIF file loaded.
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    // The unzoomed rectangle (left, top) to (right, bottom).
    int HitTest(const DrawContext& dc, int x, int y) const override;
    // The host's place: the unzoomed rectangle.
    QRect ViewBounds(const DrawContext& dc) const override;

    // The host paints the picture (the object draws nothing); it shows at the unzoomed rectangle
    // while the row is due and hides otherwise.
    IChildWindow* ChildWindow() const override { return host_.get(); }
    bool ShowChildWindow(const ChildWindowPlace& place) override;
    void StopChildWindow() override { HideHost(); }

    IChildWindow* host() const { return host_.get(); }
    void SetHost(std::unique_ptr<IChildWindow> host) { host_ = std::move(host); }
    void ShowHost();
    void HideHost();

private:
    std::unique_ptr<IChildWindow> host_;
};

}  // namespace halvio
