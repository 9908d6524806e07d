/*
 * Builds a draw object of the video kind, its property fixed at -1.
 */
#include "player/document/video_object.h"

namespace halvio {

CVideoObject::CVideoObject() : CDrawObject(ObjectKind::Video) {}

int CVideoObject::Property() const { return -1; }

}  // namespace halvio
