#include "player/document/web_object.h"

#include "player/document/view_transform.h"

namespace halvio {

CWebObject::CWebObject() : CFlashObject(ObjectKind::Web) {}

CWebObject::~CWebObject() = default;

void CWebObject::Draw(DrawContext& dc, int) {
    if (!browser_) return;
    // The screen zoom even on the printer: the browser is a window of the view, not ink.
    const ViewTransform zoom = ViewTransform::Screen(dc);
    const PageRect& r = record().rect;
    const int x1 = zoom.X(r.left);
    const int y1 = zoom.Y(r.top);
    browser_->Move(x1, y1, zoom.X(r.right) - x1, zoom.Y(r.bottom) - y1);
}

int CWebObject::HitTest(const DrawContext& dc, int x, int y) const {
    return EllipseHit(dc, record().rect, x, y) ? 1 : 0;
}

}  // namespace halvio
