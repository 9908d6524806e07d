#include "player/document/ellipse_object.h"

namespace halvio {

CEllipseObject::CEllipseObject() : CDrawObject(ObjectKind::Ellipse) {}

}  // namespace halvio
