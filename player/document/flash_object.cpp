/*
 * Constructs Flash objects or, through the protected constructor, a derived kind, with property
 * -1.
 */
#include "player/document/flash_object.h"

namespace halvio {

CFlashObject::CFlashObject() : CDrawObject(ObjectKind::Flash) {}

CFlashObject::CFlashObject(ObjectKind kind) : CDrawObject(kind) {}

int CFlashObject::Property() const { return -1; }

}  // namespace halvio
