#include "player/document/back_image_object.h"

namespace halvio {

CBackImageObject::CBackImageObject() : CImageObject(ObjectKind::BackImage) {}

}  // namespace halvio
