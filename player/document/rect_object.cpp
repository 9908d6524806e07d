#include "player/document/rect_object.h"

namespace halvio {

CRectObject::CRectObject() : CDrawObject(ObjectKind::Rect) {}

CRectObject::CRectObject(ObjectKind kind) : CDrawObject(kind) {}

}  // namespace halvio
