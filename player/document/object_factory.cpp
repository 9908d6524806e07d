/*
 * Maps a stored kind code to a default-constructed object that the caller owns. The numbers belong
 * to the file format: page files already written hold them, so a code must not be reassigned, and
 * it has to agree with the kind the created class reports, because the page writer stores that
 * kind.
 */
#include "player/document/object_factory.h"

#include "player/document/back_image_object.h"
#include "player/document/ellipse_object.h"
#include "player/document/flash_object.h"
#include "player/document/gif_object.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/link_image_object.h"
#include "player/document/page_object.h"
#include "player/document/polyline_object.h"
#include "player/document/quiz_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/video_object.h"
#include "player/document/web_object.h"

namespace halvio {

std::unique_ptr<CDrawObject> CreateDrawObject(std::int32_t kindCode) {
    // Switches on the raw integer, so a value read from a file needs no conversion to ObjectKind
    // before it is known to be valid.
    switch (kindCode) {
        case 1:
            return std::make_unique<CTextObject>();
        case 2:
            return std::make_unique<CLineObject>();
        case 3:
            return std::make_unique<CEllipseObject>();
        case 5:
            return std::make_unique<CRectObject>();
        case 6:
            return std::make_unique<CPageObject>();
        case 7:
            return std::make_unique<CImageObject>();
        case 8:
            return std::make_unique<CVideoObject>();
        case 9:
            return std::make_unique<CPolylineObject>();
        case 10:
            return std::make_unique<CFlashObject>();
        case 11:
            return std::make_unique<CBackImageObject>();
        case 12:
            return std::make_unique<CLinkImageObject>();
        case 13:
            return std::make_unique<CWebObject>();
        case 15:
            return std::make_unique<CGifObject>();
        case 16:
            return std::make_unique<CQuizObject>();
        // Null is an ordinary answer for a code without a class, so the caller must test the
        // result before loading into it.
        default:
            return nullptr;
    }
}

}  // namespace halvio
