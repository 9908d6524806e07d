/*
 * Supplies what every page object shares: a record of position, colours, texts and links, its
 * default name, and do-nothing answers for drawing, hit testing and child windows that the kinds
 * override. The constructor fills in the name, Load then reads the record from a page file and
 * Save writes it back. Load and Save walk the same fields in the same order under the same version
 * tests, so a change to one needs the matching change in the other.
 */
#include "player/document/draw_object.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/codepage.h"
#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/lecture_state.h"
#include "player/document/view_transform.h"

namespace halvio {

namespace {

// Kinds can share a text (Flash and Web, Image and BackImage), so a name does not identify a kind.
// A code without a case falls through to the empty text, which the table in DisplayNameBytes
// relies on when it casts every code from 0 to 16.
const char* DisplayNameUtf8(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Text:
            return "문장";
        case ObjectKind::Line:
            return "선";
        case ObjectKind::Ellipse:
            return "원";
        case ObjectKind::Rect:
            return "사각형";
        case ObjectKind::Page:
            return "새 페이지";
        case ObjectKind::Image:
            return "이미지";
        case ObjectKind::Video:
            return "동영상";
        case ObjectKind::Polyline:
            return "연속선";
        case ObjectKind::Flash:
            return "플레쉬";
        case ObjectKind::BackImage:
            return "이미지";
        case ObjectKind::LinkImage:
            return "하이퍼링크";
        case ObjectKind::Web:
            return "플레쉬";
        case ObjectKind::Gif:
            return "GIF 이미지";
        case ObjectKind::Quiz:
            return "문제풀이";
    }
    return "";
}

}  // namespace

const std::string& DisplayNameBytes(ObjectKind kind) {
    // Converted once: objects are made by the thousand while a lecture loads.
    static const std::array<std::string, 17> names = [] {
        std::array<std::string, 17> n;
        for (int code = 0; code < 17; ++code)
            n[static_cast<std::size_t>(code)] = Utf8ToCp949(DisplayNameUtf8(static_cast<ObjectKind>(code)));
        return n;
    }();
    // A negative code turns into a huge unsigned one, so this single comparison catches both ends;
    // 17 or -1 gets entry 0.
    const auto code = static_cast<std::size_t>(kind);
    return code < names.size() ? names[code] : names[0];
}

QString DisplayName(ObjectKind kind) { return QString::fromUtf8(DisplayNameUtf8(kind)); }

CDrawObject::CDrawObject(ObjectKind kind) : kind_(kind) { record_.name = DisplayNameBytes(kind); }

CDrawObject::~CDrawObject() = default;

void CDrawObject::SetLineColor(std::int32_t color) { record_.lineColor = color; }

void CDrawObject::SetFillColor(std::int32_t color) { record_.fillColor = color; }

int CDrawObject::HitTest(const DrawContext&, int, int) const { return 0; }

void CDrawObject::Draw(DrawContext&, int) {}

// The margin is the whole pen width, scaled, plus 2: width 3 at a pen scale of 1 gives 5, and a
// negative width counts as 0. The width comes unchecked from the file, hence the 64-bit product.
QRect CDrawObject::ViewBounds(const DrawContext& dc) const {
    const ViewTransform t = ViewTransform::Screen(dc);
    const PageRect& r = record().rect;
    // Pens are centred on the outline; a little more covers antialiased edges and rounding.
    const std::int64_t margin = std::int64_t{std::max(0, record().lineWidth)} * t.penScale() + 2;
    return GrowRect(SpanRect(t.X(r.left), t.Y(r.top), t.X(r.right), t.Y(r.bottom)), margin);
}

IChildWindow* CDrawObject::ChildWindow() const { return nullptr; }

bool CDrawObject::ShowChildWindow(const ChildWindowPlace&) { return true; }

void CDrawObject::CreateChildWindow(IChildWindowFactory&, const QString&) {}

void CDrawObject::StopChildWindow() {}

int CDrawObject::Property() const { return 0; }

// 0 means no link: a stored link of 0 or -1 gives it, and so does a lecture version without page
// links.
int CDrawObject::LinkedPage(double lectureVersion) const {
    return HasPageLinks(lectureVersion) && record_.pageLink > 0 ? record_.pageLink : 0;
}

// The integers need no check of their own, since a failed read makes all later ones fail and the
// final ok() reports it. The shortest record is 44 bytes: nine integers and two empty texts. On
// false the record may be partly overwritten; fields the version lacks keep their earlier values.
bool CDrawObject::Load(ByteReader& in, const LoadContext& ctx) {
    ObjectRecord& r = record_;
    r.reservedA = in.ReadInt32();
    r.fillColor = in.ReadInt32();
    r.lineColor = in.ReadInt32();
    r.lineWidth = in.ReadInt32();
    r.reservedB = in.ReadInt32();
    r.rect.left = in.ReadInt32();
    r.rect.top = in.ReadInt32();
    r.rect.right = in.ReadInt32();
    r.rect.bottom = in.ReadInt32();
    if (!in.ReadCountedText(&r.fileName) || !in.ReadCountedText(&r.name)) return false;
    const double v = ctx.lectureVersion;
    if (HasLinks(v) && !in.ReadCountedText(&r.link)) return false;
    if (HasLinkWindowSize(v)) {
        r.linkReserved[0] = in.ReadInt32();
        r.linkReserved[1] = in.ReadInt32();
        r.linkWidth = in.ReadInt32();
        r.linkHeight = in.ReadInt32();
    }
    if (HasLineStyle(v)) r.lineStyle = in.ReadInt32();
    if (HasPageLinks(v)) r.pageLink = in.ReadInt32();
    return in.ok();
}

void CDrawObject::Save(ByteWriter& out, double lectureVersion) const {
    const ObjectRecord& r = record_;
    for (std::int32_t value : {r.reservedA, r.fillColor, r.lineColor, r.lineWidth, r.reservedB, r.rect.left,
                               r.rect.top, r.rect.right, r.rect.bottom})
        out.WriteInt32(value);
    out.WriteCountedText(r.fileName);
    out.WriteCountedText(r.name);
    const double v = lectureVersion;
    // Fields the target version lacks are dropped silently, because a reader of that version would
    // take their bytes for whatever follows.
    if (HasLinks(v)) out.WriteCountedText(r.link);
    if (HasLinkWindowSize(v)) {
        for (std::int32_t value : {r.linkReserved[0], r.linkReserved[1], r.linkWidth, r.linkHeight})
            out.WriteInt32(value);
    }
    if (HasLineStyle(v)) out.WriteInt32(r.lineStyle);
    if (HasPageLinks(v)) out.WriteInt32(r.pageLink);
}

}  // namespace halvio
