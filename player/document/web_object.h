#pragma once

// A web page shown in an embedded browser while its row is due; the file name is the HTML file
// in the lecture folder. The object starts without a browser: the display view (while the row is
// due) and the firing of the row make one; it is destroyed when the row stops being due, when the
// page changes, when the lecture closes and with the object.

#include <memory>

#include "player/document/child_window.h"
#include "player/document/flash_object.h"

namespace halvio {

class CWebObject : public CFlashObject {
public:
    CWebObject();
    ~CWebObject() override;

    // Paints nothing. Off the screen (onScreen 0), moves the browser, if any, to the zoomed
    // rectangle; on the screen the view places it (ShowChildWindow).
    void Draw(DrawContext& dc, int onScreen) override;
    // The ellipse inscribed in the zoomed rectangle.
    int HitTest(const DrawContext& dc, int x, int y) const override;

    // The browser is made once the row is due, placed at the unzoomed rectangle moved by the scroll
    // position, and destroyed when the row is not shown.
    IChildWindow* ChildWindow() const override { return browser_.get(); }
    bool ShowChildWindow(const ChildWindowPlace& place) override;
    void CreateChildWindow(IChildWindowFactory& factory, const QString& lectureFolder) override;
    void StopChildWindow() override { DestroyBrowser(); }

    IChildWindow* browser() const { return browser_.get(); }
    void SetBrowser(std::unique_ptr<IChildWindow> browser) { browser_ = std::move(browser); }
    void DestroyBrowser() { browser_.reset(); }

private:
    std::unique_ptr<IChildWindow> browser_;
};

}  // namespace halvio
