#include "player/document/image_object.h"

namespace halvio {

CImageObject::CImageObject() : CDrawObject(ObjectKind::Image) {}

CImageObject::CImageObject(ObjectKind kind) : CDrawObject(kind) {}

}  // namespace halvio
