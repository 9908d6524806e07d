#include "player/document/text_object.h"

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"

namespace halvio {

CTextObject::CTextObject() : CRectObject(ObjectKind::Text) {}

bool CTextObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CRectObject::Load(in, ctx)) return false;
    const std::int32_t n = in.ReadInt32();
    if (n < 0) in.Fail();
    // The RTF is kept whole, zero bytes included: it is not a C string.
    const std::string_view bytes = in.ReadView(in.ok() ? static_cast<std::size_t>(n) : 0);
    if (!in.ok()) return false;
    rtf_.assign(bytes);
    return true;
}

void CTextObject::Save(ByteWriter& out, double lectureVersion) const {
    CRectObject::Save(out, lectureVersion);
    out.WriteCountedText(rtf_);
}

}  // namespace halvio
