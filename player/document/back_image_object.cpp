/*
 * Makes a background picture ignore clicks; the rest comes from CImageObject.
 */
#include "player/document/back_image_object.h"

namespace halvio {

CBackImageObject::CBackImageObject() : CImageObject(ObjectKind::BackImage) {}

int CBackImageObject::HitTest(const DrawContext&, int, int) const { return 0; }

}  // namespace halvio
