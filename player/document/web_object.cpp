#include "player/document/web_object.h"

namespace halvio {

CWebObject::CWebObject() : CFlashObject(ObjectKind::Web) {}

}  // namespace halvio
