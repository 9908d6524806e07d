#pragma once

// Writes small SWF movies of moving solid shapes: the demo lecture's movies and the test files.
// The output keeps to the plainest tags (SWF 10, or 13 for LZMA) so that any player plays it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/swf/swf_header.h"

namespace halvio {

struct SwfPoint {
    double x = 0, y = 0;  // pixels from the stage's top left
};

struct SwfShape {
    enum Kind { Rect, Ellipse };
    Kind kind = Rect;
    int width = 0, height = 0;  // pixels, 1 to 3276 (clamped)
    std::uint32_t rgb = 0;      // 0xRRGGBB
};

struct SwfMovie {
    int version = 10;               // an LZMA movie says at least 13, the first version that has it
    int width = 400, height = 300;  // stage, pixels
    double frameRate = 12;          // frames per second, stored as 8.8 fixed point
    int frameCount = 12;            // 1 to 65535 (clamped)
    std::uint32_t background = 0xffffff;
    std::vector<SwfShape> shapes;  // shape i is drawn at depth i + 1, the later above the earlier
    // The centre of shape `shape` on frame `frame` (0 .. frameCount - 1). When empty, every shape
    // stays at the stage's centre.
    std::function<SwfPoint(int shape, int frame)> position;
    bool stopAtEnd = true;  // the last frame stops the movie; otherwise it loops
    // When above 0, the shapes move inside one sprite of this many frames (positions are asked for
    // the sprite's frames), which the main timeline places on its first frame: the main timeline
    // then only holds the sprite, as much real content does. A sprite loops.
    int spriteFrames = 0;
    SwfCompression compression = SwfCompression::None;
};

// The bytes of the movie's file. The header's length is that of the uncompressed file. Empty only
// if the compressor fails (out of memory).
std::string WriteSwf(const SwfMovie& movie);

}  // namespace halvio
