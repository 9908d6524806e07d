#pragma once

// What RTF says that a QTextDocument has no format property for, as ReadRtf stores it and
// WriteRtf reads it back.

#include <QTextFormat>

namespace halvio {

// Hidden text (\v): each run is one inline object of this type. No handler is registered for it,
// so it takes no room and draws nothing in any layout; its text is kept in kHiddenTextProperty.
constexpr int kHiddenTextObject = QTextFormat::UserObject + 1;
constexpr int kHiddenTextProperty = QTextFormat::UserProperty + 1;  // QString

// \upN / \dnN: the raise in half-points (negative: lowered). The layout gets it as a baseline
// offset, in percent of the font's height; this keeps the exact value.
constexpr int kRaiseProperty = QTextFormat::UserProperty + 2;  // int

}  // namespace halvio
