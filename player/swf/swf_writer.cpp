#include "player/swf/swf_writer.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace halvio {
namespace {

enum TagCode {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kSetBackgroundColor = 9,
    kDoAction = 12,
    kPlaceObject2 = 26,
    kDefineSprite = 39,
    kFileAttributes = 69,
};
constexpr std::uint8_t kActionStop = 0x07;

// Signed fields with a 5-bit bit count hold at most 31 bits; edge deltas (4-bit count + 2) 17.
constexpr std::int32_t kMaxCoordinate = (1 << 30) - 1;
constexpr int kMaxShapeSide = 65535 / 20;

void U8(std::string* out, unsigned v) { out->push_back(static_cast<char>(v & 0xff)); }
void U16(std::string* out, unsigned v) {
    U8(out, v);
    U8(out, v >> 8);
}
void U32(std::string* out, std::uint32_t v) {
    U16(out, v & 0xffff);
    U16(out, v >> 16);
}
void Rgb(std::string* out, std::uint32_t rgb) {
    U8(out, rgb >> 16);
    U8(out, rgb >> 8);
    U8(out, rgb);
}

// Bits needed to hold v as a two's complement field.
int SignedBits(std::int32_t v) {
    const auto magnitude = static_cast<std::uint32_t>(v < 0 ? ~v : v);
    return 33 - std::countl_zero(magnitude);
}
int SignedBits(std::initializer_list<std::int32_t> values) {
    int n = 1;
    for (const std::int32_t v : values) n = std::max(n, SignedBits(v));
    return n;
}

// MSB-first bit packing from a fresh byte; the last byte is padded with zeros.
class BitWriter {
public:
    explicit BitWriter(std::string* out) : out_(out) {}
    void Unsigned(std::uint32_t v, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0) out_->push_back('\0');
            if ((v >> i) & 1u) out_->back() = static_cast<char>(out_->back() | (0x80 >> used_));
            used_ = (used_ + 1) % 8;
        }
    }
    void Signed(std::int32_t v, int bits) { Unsigned(static_cast<std::uint32_t>(v), bits); }

private:
    std::string* out_;
    int used_ = 0;  // bits used of the last byte; 0 when a new byte starts
};

void Rect(std::string* out, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax) {
    BitWriter bits(out);
    const int n = SignedBits({xMin, xMax, yMin, yMax});
    bits.Unsigned(n, 5);
    for (const std::int32_t v : {xMin, xMax, yMin, yMax}) bits.Signed(v, n);
}

void TranslateMatrix(std::string* out, std::int32_t x, std::int32_t y) {
    BitWriter bits(out);
    bits.Unsigned(0, 1);  // no scale
    bits.Unsigned(0, 1);  // no rotation
    const int n = SignedBits({x, y});
    bits.Unsigned(n, 5);
    bits.Signed(x, n);
    bits.Signed(y, n);
}

void Tag(std::string* out, int code, const std::string& body) {
    if (body.size() < 0x3f) {
        U16(out, code << 6 | static_cast<int>(body.size()));
    } else {
        U16(out, code << 6 | 0x3f);
        U32(out, static_cast<std::uint32_t>(body.size()));
    }
    out->append(body);
}

std::int32_t Twips(double pixels) {
    if (!std::isfinite(pixels)) return 0;
    const double twips = std::clamp(pixels * 20, -double(kMaxCoordinate) - 1, double(kMaxCoordinate));
    return static_cast<std::int32_t>(std::lround(twips));
}

void StraightEdge(BitWriter* bits, std::int32_t dx, std::int32_t dy) {
    const int n = std::max(2, SignedBits({dx, dy}));
    bits->Unsigned(1, 1);  // edge
    bits->Unsigned(1, 1);  // straight
    bits->Unsigned(n - 2, 4);
    if (dx != 0 && dy != 0) {
        bits->Unsigned(1, 1);  // general line
        bits->Signed(dx, n);
        bits->Signed(dy, n);
    } else {
        bits->Unsigned(0, 1);
        bits->Unsigned(dx == 0 ? 1 : 0, 1);  // vertical
        bits->Signed(dx == 0 ? dy : dx, n);
    }
}

void CurvedEdge(BitWriter* bits, std::int32_t cdx, std::int32_t cdy, std::int32_t adx, std::int32_t ady) {
    const int n = std::max(2, SignedBits({cdx, cdy, adx, ady}));
    bits->Unsigned(1, 1);  // edge
    bits->Unsigned(0, 1);  // curved
    bits->Unsigned(n - 2, 4);
    for (const std::int32_t v : {cdx, cdy, adx, ady}) bits->Signed(v, n);
}

// DefineShape: one solid fill, no line, the outline centred on the shape's origin and drawn
// clockwise (y down) with the fill on its right (fill style 1).
std::string DefineShape(int id, const SwfShape& shape) {
    const std::int32_t hw = std::clamp(shape.width, 1, kMaxShapeSide) * 10;
    const std::int32_t hh = std::clamp(shape.height, 1, kMaxShapeSide) * 10;
    std::string out;
    U16(&out, id);
    Rect(&out, -hw, hw, -hh, hh);
    U8(&out, 1);     // fill styles
    U8(&out, 0x00);  // solid
    Rgb(&out, shape.rgb);
    U8(&out, 0);  // line styles
    BitWriter bits(&out);
    bits.Unsigned(1, 4);  // fill index bits
    bits.Unsigned(0, 4);  // line index bits

    const std::int32_t startX = shape.kind == SwfShape::Rect ? -hw : hw;
    const std::int32_t startY = shape.kind == SwfShape::Rect ? -hh : 0;
    bits.Unsigned(0, 1);  // style change record
    bits.Unsigned(0, 1);  // no new styles
    bits.Unsigned(0, 1);  // no line style
    bits.Unsigned(1, 1);  // fill style 1
    bits.Unsigned(0, 1);  // no fill style 0
    bits.Unsigned(1, 1);  // move to
    const int moveBits = SignedBits({startX, startY});
    bits.Unsigned(moveBits, 5);
    bits.Signed(startX, moveBits);
    bits.Signed(startY, moveBits);
    bits.Unsigned(1, 1);  // fill style 1 = the first style

    if (shape.kind == SwfShape::Rect) {
        StraightEdge(&bits, 2 * hw, 0);
        StraightEdge(&bits, 0, 2 * hh);
        StraightEdge(&bits, -2 * hw, 0);
        StraightEdge(&bits, 0, -2 * hh);
    } else {
        // Eight quadratic arcs of 45 degrees. Points are rounded where they lie, not per delta,
        // so the outline closes exactly; the control point sits where the tangents at the two
        // anchors meet.
        constexpr double kStep = std::numbers::pi / 4;
        const double reach = 1 / std::cos(kStep / 2);
        std::int32_t x = startX, y = startY;
        for (int k = 0; k < 8; ++k) {
            const double mid = (k + 0.5) * kStep, end = (k + 1) * kStep;
            const auto cx = static_cast<std::int32_t>(std::lround(hw * reach * std::cos(mid)));
            const auto cy = static_cast<std::int32_t>(std::lround(hh * reach * std::sin(mid)));
            const auto ax = k == 7 ? startX : static_cast<std::int32_t>(std::lround(hw * std::cos(end)));
            const auto ay = k == 7 ? startY : static_cast<std::int32_t>(std::lround(hh * std::sin(end)));
            CurvedEdge(&bits, cx - x, cy - y, ax - cx, ay - cy);
            x = ax;
            y = ay;
        }
    }
    bits.Unsigned(0, 6);  // end of shape
    return out;
}

std::string PlaceObject(int depth, int characterId, std::int32_t x, std::int32_t y) {
    std::string out;
    U8(&out, characterId ? 0x06 : 0x05);  // matrix, and a new character or a move
    U16(&out, depth);
    if (characterId) U16(&out, characterId);
    TranslateMatrix(&out, x, y);
    return out;
}

std::string Zlib(const std::string& body) {
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                  static_cast<uLong>(body.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Raw LZMA1 with no end marker (the header gives the length), preceded by the 5 property bytes.
std::string Lzma(const std::string& body) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6)) return {};
    // A dictionary no larger than the data: players allocate what the properties ask for.
    options.dict_size = std::clamp(std::bit_ceil(static_cast<std::uint32_t>(body.size())),
                                   std::uint32_t(LZMA_DICT_SIZE_MIN), std::uint32_t(1) << 24);
    options.ext_flags = 0;
    options.ext_size_low = options.ext_size_high = UINT32_MAX;
    std::string out(5, '\0');
    lzma_filter props[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_encode(&props[0], reinterpret_cast<std::uint8_t*>(out.data())) != LZMA_OK) return {};

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) return {};
    s.next_in = reinterpret_cast<const std::uint8_t*>(body.data());
    s.avail_in = body.size();
    std::uint8_t buf[4096];
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
        s.next_out = buf;
        s.avail_out = sizeof buf;
        ret = lzma_code(&s, LZMA_FINISH);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - s.avail_out);
    }
    lzma_end(&s);
    return ret == LZMA_STREAM_END ? out : std::string();
}

}  // namespace

std::string WriteSwf(const SwfMovie& movie) {
    const int width = std::clamp(movie.width, 1, kMaxCoordinate / 20);
    const int height = std::clamp(movie.height, 1, kMaxCoordinate / 20);
    const int frames = std::clamp(movie.frameCount, 1, 65535);
    const double rate = std::isfinite(movie.frameRate) ? std::clamp(movie.frameRate, 0.0, 256.0) : 12;
    const auto rate88 = static_cast<unsigned>(std::clamp(std::lround(rate * 256), 1L, 65535L));
    const int shapeCount = static_cast<int>(std::min<std::size_t>(movie.shapes.size(), 65535));
    int version = std::clamp(movie.version, 1, 255);
    if (movie.compression == SwfCompression::Lzma) version = std::max(version, 13);

    // Everything after the first 8 bytes, which is what CWS and ZWS compress.
    std::string body;
    Rect(&body, 0, width * 20, 0, height * 20);
    U16(&body, rate88);
    U16(&body, frames);

    std::string attributes;
    U32(&attributes, 0);  // ActionScript 1/2, local file access only
    Tag(&body, kFileAttributes, attributes);
    std::string background;
    Rgb(&background, movie.background);
    Tag(&body, kSetBackgroundColor, background);
    for (int i = 0; i < shapeCount; ++i) Tag(&body, kDefineShape, DefineShape(i + 1, movie.shapes[i]));

    const int spriteFrames = std::clamp(movie.spriteFrames, 0, 65535);
    // The frames that move the shapes: the sprite's when there is one, else the main timeline's.
    auto moveShapes = [&](std::string* out, int count, bool stops) {
        std::vector<std::pair<std::int32_t, std::int32_t>> placed(shapeCount);
        for (int frame = 0; frame < count; ++frame) {
            for (int i = 0; i < shapeCount; ++i) {
                const SwfPoint p =
                    movie.position ? movie.position(i, frame) : SwfPoint{width / 2.0, height / 2.0};
                const std::pair at{Twips(p.x), Twips(p.y)};
                if (frame > 0 && at == placed[i]) continue;
                Tag(out, kPlaceObject2, PlaceObject(i + 1, frame == 0 ? i + 1 : 0, at.first, at.second));
                placed[i] = at;
            }
            if (stops && frame == count - 1) Tag(out, kDoAction, std::string{char(kActionStop), '\0'});
            Tag(out, kShowFrame, {});
        }
    };
    if (spriteFrames == 0) {
        moveShapes(&body, frames, movie.stopAtEnd);
    } else {
        const int spriteId = shapeCount + 1;
        std::string sprite;
        U16(&sprite, spriteId);
        U16(&sprite, spriteFrames);
        moveShapes(&sprite, spriteFrames, false);
        Tag(&sprite, kEnd, {});
        Tag(&body, kDefineSprite, sprite);
        for (int frame = 0; frame < frames; ++frame) {
            if (frame == 0) Tag(&body, kPlaceObject2, PlaceObject(1, spriteId, 0, 0));
            if (movie.stopAtEnd && frame == frames - 1)
                Tag(&body, kDoAction, std::string{char(kActionStop), '\0'});
            Tag(&body, kShowFrame, {});
        }
    }
    Tag(&body, kEnd, {});

    const auto fileLength = static_cast<std::uint32_t>(body.size() + 8);
    std::string out;
    switch (movie.compression) {
        case SwfCompression::None:
            out = "FWS";
            break;
        case SwfCompression::Zlib:
            out = "CWS";
            body = Zlib(body);
            break;
        case SwfCompression::Lzma:
            out = "ZWS";
            body = Lzma(body);
            break;
    }
    if (body.empty()) return {};
    U8(&out, version);
    U32(&out, fileLength);
    if (movie.compression == SwfCompression::Lzma) U32(&out, static_cast<std::uint32_t>(body.size() - 5));
    out += body;
    return out;
}

}  // namespace halvio
