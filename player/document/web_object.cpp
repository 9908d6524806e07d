#include "player/document/web_object.h"

#include "player/document/view_transform.h"

namespace halvio {

CWebObject::CWebObject() : CFlashObject(ObjectKind::Web) {}

CWebObject::~CWebObject() = default;

void CWebObject::Draw(DrawContext& dc, int onScreen) {
    if (!browser_ || onScreen != 0) return;
    // The screen zoom even on the printer: the browser is a window of the view, not ink.
    const ViewTransform zoom = ViewTransform::Screen(dc);
    const PageRect& r = record().rect;
    const int x1 = zoom.X(r.left);
    const int y1 = zoom.Y(r.top);
    browser_->Move(x1, y1, zoom.X(r.right) - x1, zoom.Y(r.bottom) - y1);
}

bool CWebObject::ShowChildWindow(const ChildWindowPlace& place) {
    if (!browser_) return false;
    // Unzoomed: the browser lays the page out at its own size.
    const PageRect& r = record().rect;
    browser_->Move(r.left - place.scroll.x(), r.top - place.scroll.y(), r.right - r.left + place.extraWidth,
                   r.bottom - r.top);
    browser_->Show();
    return true;
}

void CWebObject::CreateChildWindow(IChildWindowFactory& factory, const QString& lectureFolder) {
    if (!browser_) browser_ = factory.CreateWebBrowser(ChildWindowFilePath(lectureFolder, record().fileName));
}

int CWebObject::HitTest(const DrawContext& dc, int x, int y) const {
    return EllipseHit(dc, record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
