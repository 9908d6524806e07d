#pragma once

// A web page shown in an embedded browser while its row is due; the file name is the HTML file
// in the lecture folder.

#include "player/document/flash_object.h"

namespace halvio {

class CWebObject : public CFlashObject {
public:
    CWebObject();
};

}  // namespace halvio
