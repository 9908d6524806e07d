/*
 * Builds small SWF files in their three stored forms and takes such files apart again for
 * checking. FwsFile packs a header with SwfBits, and ToCws and ToZws compress everything after its
 * first 8 bytes. In the other direction SwfBody yields the uncompressed body, WalkSwf splits it
 * into tags, and the two Parse functions decode single tag bodies. The parsers read through Bits,
 * whose overrun flag stays set, so they can read several fields and check once. Builders signal
 * failure with an empty string, readers with an error text.
 */
#include "swf_fixtures.h"

#include <lzma.h>
#include <zlib.h>

namespace halvio::test {

// Writes the low `bits` bits of v, highest first, and drops the ones above, which is what lets
// PutSigned store two's complement: -20 in 14 bits becomes 0x3fec. used_ counts the bits taken in
// the last byte, and 0 means a new byte is due. Put(5, 3) on an empty buffer gives the byte 0xa0
// and used_ 3. Unused low bits stay zero and serve as padding.
void SwfBits::Put(std::uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (used_ == 0) bytes_.push_back('\0');
        if ((v >> i) & 1u) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> used_));
        used_ = (used_ + 1) % 8;
    }
}

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xffff) + Le16(v >> 16); }

// nbits is itself stored in 5 bits, so it must lie in 0..31, and corners that do not fit it lose
// their high bits. With nbits 14 the RECT takes 5 + 4 * 14 = 61 bits, padded to 8 bytes. The
// default End tag then makes a file of 8 + 8 + 4 + 2 = 22 bytes.
std::string FwsFile(int version, int nbits, int xMin, int xMax, int yMin, int yMax, unsigned rate88,
                    unsigned frameCount, const std::string& tags, std::optional<std::uint32_t> length) {
    SwfBits rect;
    rect.Put(nbits, 5);
    for (const int v : {xMin, xMax, yMin, yMax}) rect.PutSigned(v, nbits);
    const std::string body = rect.bytes() + Le16(rate88) + Le16(frameCount) + tags;
    const auto real = static_cast<std::uint32_t>(8 + body.size());
    return "FWS" + std::string(1, static_cast<char>(version)) + Le32(length.value_or(real)) + body;
}

// The input must hold at least the 8 header bytes, because the size subtraction is unsigned.
std::string ToCws(const std::string& fws) {
    uLongf size = compressBound(static_cast<uLong>(fws.size()));
    std::string z(size, '\0');
    // size goes in as the room available and comes out as the bytes written, which the resize
    // below relies on.
    if (compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(fws.data() + 8),
                 static_cast<uLong>(fws.size() - 8)) != Z_OK)
        return {};
    z.resize(size);
    // Bytes 3 to 7 are the version and the length field, so the length still counts the
    // uncompressed file.
    return "CWS" + fws.substr(3, 5) + z;
}

std::string ToZws(const std::string& fws) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 16;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK) return {};
    // The spare 1024 bytes leave room for the 13-byte .lzma header and for data that does not
    // shrink. If the output still did not fit, lzma_code would not reach LZMA_STREAM_END and the
    // result would be empty.
    std::string out(fws.size() + 1024, '\0');
    s.next_in = reinterpret_cast<const std::uint8_t*>(fws.data() + 8);
    s.avail_in = fws.size() - 8;
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = out.size();
    const lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    if (ret != LZMA_STREAM_END || out.size() < 13) return {};
    // The .lzma header: 5 property bytes, then an 8-byte size the SWF header does not keep.
    const std::string data = out.substr(13);
    // The result holds the signature at 0, version and length at 3, the compressed length at 8,
    // the properties at 12 and the data from 17. SwfBody reads the same offsets.
    return "ZWS" + fws.substr(3, 5) + Le32(static_cast<std::uint32_t>(data.size())) + out.substr(0, 5) + data;
}

namespace {

// The caller must make sure that four bytes exist from `at`, since the view's index is unchecked.
// The last byte is taken first and ends up highest: 15 00 00 00 gives 0x15.
std::uint32_t ReadLe32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// MSB-first bits over a body; reading past its end sets `overrun` and gives zeros.
class Bits {
public:
    explicit Bits(std::string_view b, std::size_t bytePos = 0) : b_(b), pos_(bytePos * 8) {}
    std::uint32_t Get(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            // The position moves on even past the end, so bytePos() can exceed the body's size
            // after an overrun.
            if (pos_ / 8 >= b_.size()) {
                overrun = true;
                v <<= 1;
                continue;
            }
            v = v << 1 | ((static_cast<unsigned char>(b_[pos_ / 8]) >> (7 - pos_ % 8)) & 1u);
        }
        return v;
    }
    // Reads n bits as two's complement. When the top bit is set, 2^n is subtracted: five bits
    // 11101 are 29, and 29 - 32 gives -3. The subtraction is done in 64 bits so that it cannot
    // overflow. Zero bits return early, as the shift by n - 1 would be undefined.
    std::int32_t Signed(int n) {
        if (n == 0) return 0;
        const std::uint32_t v = Get(n);
        return (v & (1u << (n - 1)))
                   ? static_cast<std::int32_t>(static_cast<std::int64_t>(v) - (std::int64_t(1) << n))
                   : static_cast<std::int32_t>(v);
    }
    unsigned Byte() {
        Align();
        return Get(8);
    }
    unsigned U16() {
        // The low byte is read in a statement of its own, which fixes the order of the two reads.
        const unsigned lo = Byte();
        return lo | Byte() << 8;
    }
    void Align() { pos_ = (pos_ + 7) / 8 * 8; }
    // A partly read byte counts as used: after 61 bits this is 8.
    std::size_t bytePos() const { return (pos_ + 7) / 8; }
    bool overrun = false;

private:
    std::string_view b_;
    std::size_t pos_;
};

// T must be named by the caller, since no argument reveals it. error may be null here.
template <typename T>
std::optional<T> Failed(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

// error must point to a string, because each failure writes through it. An empty result alone does
// not prove failure: a file of just the 8 header bytes also has an empty body.
std::string SwfBody(const std::string& file, std::string* error) {
    if (file.size() < 8) return *error = "shorter than 8 bytes", std::string();
    const std::string sig = file.substr(0, 3);
    const std::uint32_t length = ReadLe32(file, 4);
    // Without this check the subtraction that sizes the output would wrap round to a huge number.
    if (length < 8) return *error = "length field below 8", std::string();
    if (sig == "FWS") return file.substr(8);
    std::string out(length - 8, '\0');
    if (sig == "CWS") {
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + 8));
        z.avail_in = static_cast<uInt>(file.size() - 8);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int ret = inflate(&z, Z_FINISH);
        // The stream must have ended, filled the output and used up the input. A wrong length
        // field or trailing bytes therefore fail.
        const bool whole = ret == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
        inflateEnd(&z);
        if (!whole) return *error = "the zlib stream is not exactly the stated length", std::string();
        return out;
    }
    if (sig != "ZWS") return *error = "unknown signature", std::string();
    if (file.size() < 17) return *error = "shorter than 17 bytes", std::string();
    if (ReadLe32(file, 8) != file.size() - 17)
        return *error = "the compressed length field is not the LZMA data's length", std::string();
    // The LZMA1EXT filter takes the output size from its options, which suits raw data without a
    // .lzma header. The second entry ends the list.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(file.data() + 12),
                               5) != LZMA_OK)
        return *error = "bad LZMA properties", std::string();
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // As a player decodes it: exactly the stated length, and here no end marker either.
    lzma_set_ext_size(*options, out.size());
    // LZMA_LZMA1EXT_ALLOW_EOPM stays off, so the end marker that ToZws leaves in its data is
    // refused.
    options->ext_flags = 0;
    lzma_stream s = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&s, filters);
    // The properties decoder allocated the options with malloc, as no allocator was given. The
    // decoder no longer needs them once it is set up.
    free(filters[0].options);
    if (init != LZMA_OK) return *error = "liblzma refused the decoder", std::string();
    s.next_in = reinterpret_cast<const std::uint8_t*>(file.data() + 17);
    s.avail_in = file.size() - 17;
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = out.size();
    const lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    const bool whole = ret == LZMA_STREAM_END && s.avail_out == 0 && s.avail_in == 0;
    lzma_end(&s);
    if (!whole) return *error = "the LZMA data is not exactly the stated length", std::string();
    return out;
}

std::optional<SwfStructure> WalkSwf(std::string_view body, std::string* error) {
    SwfStructure s;
    Bits bits(body);
    const int n = static_cast<int>(bits.Get(5));
    s.xMin = bits.Signed(n);
    s.xMax = bits.Signed(n);
    s.yMin = bits.Signed(n);
    s.yMax = bits.Signed(n);
    s.rate88 = bits.U16();
    s.frameCount = bits.U16();
    // Checked before bytePos() is used, so `at` starts inside the body or at its end and the
    // subtractions below cannot wrap.
    if (bits.overrun) return Failed<SwfStructure>(error, "truncated header");
    std::size_t at = bits.bytePos();
    while (at < body.size()) {
        if (body.size() - at < 2) return Failed<SwfStructure>(error, "truncated tag header");
        Bits h(body, at);
        const unsigned v = h.U16();
        // A tag header holds the code in its upper 10 bits and the length in the lower 6. A length
        // of 63 means that the real one follows in 4 bytes: 0x00bf is code 2 in this long form.
        std::size_t length = v & 0x3f;
        at += 2;
        if (length == 0x3f) {
            if (body.size() - at < 4) return Failed<SwfStructure>(error, "truncated long tag header");
            length = ReadLe32(body, at);
            at += 4;
        }
        // Comparing with the bytes left, not adding length to `at`, keeps a huge length from
        // overflowing.
        if (body.size() - at < length)
            return Failed<SwfStructure>(error, "tag " + std::to_string(v >> 6) + " runs past the end");
        s.tags.push_back({static_cast<int>(v >> 6), std::string(body.substr(at, length))});
        at += length;
        if (v >> 6 == 0) {
            if (at != body.size()) return Failed<SwfStructure>(error, "bytes after the End tag");
            return s;
        }
    }
    return Failed<SwfStructure>(error, "no End tag");
}

std::optional<SwfShapeRecords> ParseDefineShape(const std::string& body, std::string* error) {
    SwfShapeRecords r;
    Bits bits(body);
    r.id = static_cast<int>(bits.U16());
    bits.Align();
    const int n = static_cast<int>(bits.Get(5));
    r.xMin = bits.Signed(n);
    r.xMax = bits.Signed(n);
    r.yMin = bits.Signed(n);
    r.yMax = bits.Signed(n);
    const unsigned fills = bits.Byte();
    for (unsigned i = 0; i < fills; ++i) {
        // Past the end this reads zeros and so passes as a solid fill. The overrun check in the
        // record loop catches it.
        if (bits.Byte() != 0x00) return Failed<SwfShapeRecords>(error, "not a solid fill");
        const unsigned red = bits.Byte(), green = bits.Byte(), blue = bits.Byte();
        r.fillColours.push_back(red << 16 | green << 8 | blue);
    }
    r.lineStyles = static_cast<int>(bits.Byte());
    // Each line style is a 16-bit width and a 24-bit colour. Get(40) overflows its 32-bit result,
    // but only the move of the position matters here.
    for (int i = 0; i < r.lineStyles; ++i) bits.Get(16 + 24);
    bits.Align();
    const int fillBits = static_cast<int>(bits.Get(4)), lineBits = static_cast<int>(bits.Get(4));
    bool first = true;
    for (;;) {
        if (bits.overrun) return Failed<SwfShapeRecords>(error, "shape records run past the end");
        if (bits.Get(1) == 0) {
            // The flags say which fields follow, and these are read in stored order: move, left
            // fill, right fill, line. All five zero mark the end record.
            const unsigned flags = bits.Get(5);
            if (flags == 0) break;
            if (flags & 0x10) return Failed<SwfShapeRecords>(error, "new styles are not expected");
            int mx = 0, my = 0, f0 = 0, f1 = 0;
            if (flags & 0x01) {
                const int mb = static_cast<int>(bits.Get(5));
                mx = bits.Signed(mb);
                my = bits.Signed(mb);
            }
            if (flags & 0x02) f0 = static_cast<int>(bits.Get(fillBits));
            if (flags & 0x04) f1 = static_cast<int>(bits.Get(fillBits));
            if (flags & 0x08) bits.Get(lineBits);
            if (!first) return Failed<SwfShapeRecords>(error, "more than one style change");
            first = false;
            r.moveX = mx;
            r.moveY = my;
            r.fill0 = f0;
            r.fill1 = f1;
            continue;
        }
        SwfEdge e;
        const bool straight = bits.Get(1);
        // The width is stored less 2, so the 4 bits cover 2 to 17.
        const int nb = static_cast<int>(bits.Get(4)) + 2;
        if (straight) {
            // A first bit of 1 means both deltas are stored. Otherwise a second bit picks a
            // vertical line (1) or a horizontal one (0), and the delta not stored stays 0.
            if (bits.Get(1)) {
                e.anchorX = bits.Signed(nb);
                e.anchorY = bits.Signed(nb);
            } else if (bits.Get(1)) {
                e.anchorY = bits.Signed(nb);
            } else {
                e.anchorX = bits.Signed(nb);
            }
        } else {
            e.curved = true;
            e.controlX = bits.Signed(nb);
            e.controlY = bits.Signed(nb);
            e.anchorX = bits.Signed(nb);
            e.anchorY = bits.Signed(nb);
        }
        r.edges.push_back(e);
    }
    // Zeros read past the end look like an end record, so the loop can also stop on an overrun.
    // Padding bits in the last byte are accepted because bytePos() rounds up.
    if (bits.overrun || bits.bytePos() != body.size())
        return Failed<SwfShapeRecords>(error, "the shape does not end where its tag ends");
    return r;
}

std::optional<SwfPlace> ParsePlaceObject2(const std::string& body, std::string* error) {
    SwfPlace p;
    Bits bits(body);
    p.flags = static_cast<int>(bits.Byte());
    p.depth = static_cast<int>(bits.U16());
    // Other flags would announce fields that this parser does not read, and everything after them
    // would be misplaced.
    if (p.flags & ~0x07) return Failed<SwfPlace>(error, "flags beyond move, character and matrix");
    if (p.flags & 0x02) p.character = static_cast<int>(bits.U16());
    if (p.flags & 0x04) {
        bits.Align();
        // Scale and rotation each begin with a presence bit, then a width and two values. The
        // values are skipped and only their presence is noted.
        for (int part = 0; part < 2; ++part) {
            if (bits.Get(1)) {
                p.scaleOrRotate = true;
                const int n = static_cast<int>(bits.Get(5));
                bits.Get(n);
                bits.Get(n);
            }
        }
        // The translation has no presence bit: a matrix carries it even when it is zero bits wide.
        const int n = static_cast<int>(bits.Get(5));
        p.translateX = bits.Signed(n);
        p.translateY = bits.Signed(n);
    }
    if (bits.overrun || bits.bytePos() != body.size())
        return Failed<SwfPlace>(error, "the record does not end where its tag ends");
    return p;
}

}  // namespace halvio::test
