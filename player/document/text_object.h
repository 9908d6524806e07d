#pragma once

// A rich-text box: the rectangle with the text's RTF bytes (CP949, as stored). The text is laid
// out and drawn from these bytes; the record keeps them unchanged for saving.

#include <string>

#include "player/document/rect_object.h"

namespace halvio {

class CTextObject : public CRectObject {
public:
    CTextObject();

    const std::string& rtf() const { return rtf_; }
    void SetRtf(std::string rtf) { rtf_ = std::move(rtf); }

    // Own data: int32 n, then n bytes of RTF.
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    void Save(ByteWriter& out, double lectureVersion) const override;

private:
    std::string rtf_;
};

}  // namespace halvio
