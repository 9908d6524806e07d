/*
 * Differs from a plain picture only in the kind it passes on.
 */
#include "player/document/link_image_object.h"

namespace halvio {

CLinkImageObject::CLinkImageObject() : CImageObject(ObjectKind::LinkImage) {}

}  // namespace halvio
