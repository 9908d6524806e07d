#pragma once

// An SWF reader of the tests' own, written apart from the player's, to check what the writer
// makes: it decompresses a whole file, walks its tags and decodes the records the writer uses.
// And small builders of headers for the reader's tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvio::test {

// --- building ---

// MSB-first bit packing.
class SwfBits {
public:
    void Put(std::uint32_t v, int bits);
    void PutSigned(std::int32_t v, int bits) { Put(static_cast<std::uint32_t>(v), bits); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int used_ = 0;
};

std::string Le16(unsigned v);
std::string Le32(std::uint32_t v);

// An uncompressed header with the RECT packed in nbits, then `tags` (an End tag by default).
// The length field is the real length unless given.
std::string FwsFile(int version, int nbits, int xMin, int xMax, int yMin, int yMax, unsigned rate88,
                    unsigned frameCount, const std::string& tags = std::string("\0\0", 2),
                    std::optional<std::uint32_t> length = std::nullopt);

// The same file with bytes 8.. compressed: CWS with zlib, ZWS with the .lzma encoder of liblzma
// (end marker included), with the version and the length field kept.
std::string ToCws(const std::string& fws);
std::string ToZws(const std::string& fws);

// --- reading ---

// The uncompressed bytes after the first 8 of any SWF file: a CWS is inflated whole; a ZWS is
// decoded as exactly fileLength - 8 bytes with no end marker allowed. Empty with *error set when
// it cannot be.
std::string SwfBody(const std::string& file, std::string* error);

struct SwfTag {
    int code = 0;
    std::string body;
};

struct SwfStructure {
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
    unsigned rate88 = 0;
    unsigned frameCount = 0;
    std::vector<SwfTag> tags;  // up to and with the End tag
};

// Walks the body's header and tags. Fails unless every tag lies inside the body and an End tag
// ends it exactly.
std::optional<SwfStructure> WalkSwf(std::string_view body, std::string* error);

struct SwfEdge {
    bool curved = false;
    int controlX = 0, controlY = 0;  // deltas from the pen; curves only
    int anchorX = 0, anchorY = 0;    // delta to the end point (from the control point for curves)
};

struct SwfShapeRecords {
    int id = 0;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::vector<std::uint32_t> fillColours;  // solid fills only
    int lineStyles = 0;
    int fill0 = 0, fill1 = 0;  // set by the first style change
    int moveX = 0, moveY = 0;  // its move-to
    std::vector<SwfEdge> edges;
};
std::optional<SwfShapeRecords> ParseDefineShape(const std::string& body, std::string* error);

struct SwfPlace {
    int flags = 0;
    int depth = 0;
    int character = 0;  // 0 when not given
    int translateX = 0, translateY = 0;
    bool scaleOrRotate = false;
};
std::optional<SwfPlace> ParsePlaceObject2(const std::string& body, std::string* error);

}  // namespace halvio::test
