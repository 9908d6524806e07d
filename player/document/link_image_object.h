#pragma once

// A picture whose display name says that it carries a link.

#include "player/document/image_object.h"

namespace halvio {

class CLinkImageObject : public CImageObject {
public:
    CLinkImageObject();
};

}  // namespace halvio
