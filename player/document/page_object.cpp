/*
 * Constructs the page's own record as a drawing object of kind Page.
 */
#include "player/document/page_object.h"

namespace halvio {

CPageObject::CPageObject() : CDrawObject(ObjectKind::Page) {}

}  // namespace halvio
