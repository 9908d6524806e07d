#pragma once

// The page's own record, row 0 of every page: it has only the common record, draws nothing, is
// never hit and never fires.

#include "player/document/draw_object.h"

namespace halvio {

class CPageObject : public CDrawObject {
public:
    CPageObject();
};

}  // namespace halvio
