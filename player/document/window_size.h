#pragma once

// Where video clips and Flash movies play: the right and bottom of their object's rectangle carry
// the requested window size, with three special values (0, 0: the content's own size; -1, -1: the
// whole maximised area; -2, -2: doubled for a video). Sizes are outer sizes, the caption included.

#include <QRect>
#include <QSize>

namespace halvio {

// The size of a Flash window when its object asks for none.
constexpr int kDefaultFlashWidth = 400;
constexpr int kDefaultFlashHeight = 300;

// The video window's outer size. clip: the clip's own picture size; caption: the caption height;
// maxArea: the size of a maximised window. Nothing is clamped to the area.
QSize VideoWindowSize(int right, int bottom, QSize clip, int caption, QSize maxArea);

// The Flash window's outer rectangle, relative to the maximised area's top-left: (-1, -1) fills the
// area; (0, 0), and any size that is not positive, is the default 400 x 300 plus the caption. A
// window larger than the area is centred all the same, so its corner can be negative.
QRect FlashWindowRect(int right, int bottom, int caption, QSize maxArea);

}  // namespace halvio
