#include "player/document/line_object.h"

namespace halvio {

CLineObject::CLineObject() : CDrawObject(ObjectKind::Line) {}

}  // namespace halvio
