/*
 * Drives a picture that a child window paints: loading obtains the window from the context's
 * factory, and the later calls place, show or hide it, doing nothing while there is none.
 */
#include "player/document/gif_object.h"

#include "player/document/view_transform.h"

namespace halvio {

CGifObject::CGifObject() : CDrawObject(ObjectKind::Gif) {}

CGifObject::~CGifObject() = default;

bool CGifObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CDrawObject::Load(in, ctx)) return false;
    // Loading the object again keeps its host (and the file the host already shows).
    if (!host_) {
        // Without a factory the load still succeeds and the object stays hostless.
        if (ctx.childWindows)
            host_ =
                ctx.childWindows->CreateGifHost(ChildWindowFilePath(ctx.lectureFolder, record().fileName));
    }
    return true;
}

QRect CGifObject::ViewBounds(const DrawContext&) const {
    const PageRect& r = record().rect;
    return SpanRect(r.left, r.top, r.right, r.bottom);
}

int CGifObject::HitTest(const DrawContext&, int x, int y) const {
    return PageRectHit(record().rect, x, y) ? 1 : 0;
}

bool CGifObject::ShowChildWindow(const ChildWindowPlace& place) {
    // A missing host also returns true, since false would ask for CreateChildWindow, which this
    // class does not override.
    if (place.again || !host_) return true;
    // Neither zoomed nor scrolled.
    const PageRect& r = record().rect;
    // Left 10 and right 110 give width 100 here, but 101 in ViewBounds, whose SpanRect includes
    // both corners.
    const QRect wanted(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (host_->Geometry() != wanted) host_->Move(wanted.x(), wanted.y(), wanted.width(), wanted.height());
    host_->Show();
    return true;
}

void CGifObject::ShowHost() {
    if (host_) host_->Show();
}

void CGifObject::HideHost() {
    if (host_) host_->Hide();
}

}  // namespace halvio
