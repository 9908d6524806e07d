#include "player/document/gif_object.h"

namespace halvio {

CGifObject::CGifObject() : CDrawObject(ObjectKind::Gif) {}

}  // namespace halvio
