/*
 * Reads the header of an SWF file and measures how large the file is once uncompressed. Both jobs
 * choose by the signature: FWS is stored, CWS is zlib and ZWS is LZMA, with the first eight bytes
 * uncompressed in each. ReadSwfHeader decodes just enough bytes for ReadBody to parse the frame
 * rectangle, rate and count. CheckSwfSize instead streams the whole body through a fixed pair of
 * buffers, and Count stops it once the total passes the caller's bound.
 */
#include "player/swf/swf_header.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace halvio {
namespace {

// The header after byte 8: a RECT of at most 5 + 4 * 31 bits (17 bytes), the frame rate and the
// frame count. Compressed files are decompressed this far and no further.
constexpr std::size_t kMaxHeaderBody = 17 + 4;
constexpr std::size_t kZwsPrefix = 17;  // signature, version, length, compressed length, properties

// Returns false so that a caller can report and leave in one statement; error may be null when the
// reason is not wanted.
bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// Built byte by byte, so neither alignment nor the byte order of the machine matters. The casts
// come before the shifts because a top byte of 128 or more, shifted by 24, would not fit a signed
// int.
std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// MSB-first bits over bytes the caller has checked are there.
class BitReader {
public:
    explicit BitReader(const unsigned char* bytes) : bytes_(bytes) {}
    std::uint32_t Unsigned(int bits) {
        std::uint32_t v = 0;
        // Bit 7 of a byte comes first: from 0x78 (01111000), Unsigned(5) gives 01111, which is 15.
        // The position carries on across calls, so fields need not start on a byte.
        for (int i = 0; i < bits; ++i, ++pos_) v = v << 1 | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
        return v;
    }
    std::int32_t Signed(int bits) {
        // Without bits there is no sign bit, and the shift by bits - 1 below would be undefined.
        if (bits == 0) return 0;
        const std::uint32_t v = Unsigned(bits);
        const std::uint32_t sign = 1u << (bits - 1);
        // Flipping the sign bit and subtracting it extends the sign. With 5 bits, 31 becomes 15 -
        // 16 = -1, while 5 becomes 21 - 16 = 5.
        return static_cast<std::int32_t>(static_cast<std::int64_t>(v ^ sign) -
                                         static_cast<std::int64_t>(sign));
    }

private:
    const unsigned char* bytes_;
    std::size_t pos_ = 0;
};

// Inflates up to kMaxHeaderBody bytes; fewer when the input ends first.
bool Inflate(std::string_view in, std::string* out, std::string* error) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Fail(error, "zlib could not be initialised");
    unsigned char buf[kMaxHeaderBody];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // avail_in is narrower than size_t on 64-bit systems; clipping loses nothing, as a few bytes
    // of output never need that much input.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
    z.next_out = buf;
    z.avail_out = sizeof buf;
    bool ok = true;
    while (z.avail_out > 0) {
        const int ret = inflate(&z, Z_NO_FLUSH);
        // Neither an early end nor a lack of progress is an error here: the output is just
        // shorter, and ReadBody decides whether it is enough.
        if (ret == Z_STREAM_END || ret == Z_BUF_ERROR) break;
        if (ret != Z_OK) {
            ok = Fail(error, "corrupt zlib data");
            break;
        }
        if (z.avail_in == 0) break;
    }
    out->assign(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    inflateEnd(&z);
    return ok;
}

// Decodes up to kMaxHeaderBody bytes of raw LZMA1 data with the 5 property bytes given.
bool DecodeLzma(const unsigned char* props, std::string_view in, std::string* out, std::string* error) {
    // The entry with LZMA_VLI_UNKNOWN ends the filter list, which liblzma requires.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, props, 5) != LZMA_OK)
        return Fail(error, "bad LZMA properties");
    // Only the first few dozen bytes are decoded, so no match reaches further back than that: a
    // small dictionary decodes them the same, and a hostile size allocates nothing large.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->dict_size = std::min<std::uint32_t>(options->dict_size, LZMA_DICT_SIZE_MIN);
    lzma_stream s = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&s, filters);
    // lzma_properties_decode allocated the options with malloc, as it got no allocator. They are
    // needed only until the decoder is set up, so they are freed before the result is looked at,
    // and neither outcome leaks them.
    std::free(filters[0].options);
    if (init != LZMA_OK)
        return Fail(error, init == LZMA_OPTIONS_ERROR ? "bad LZMA properties" : "liblzma failed");
    unsigned char buf[kMaxHeaderBody];
    s.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    s.avail_in = in.size();
    s.next_out = buf;
    s.avail_out = sizeof buf;
    bool ok = true;
    while (s.avail_out > 0) {
        const lzma_ret ret = lzma_code(&s, LZMA_RUN);
        // As in Inflate, running out of data leaves a short output for ReadBody to judge.
        if (ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR) break;
        if (ret != LZMA_OK) {
            ok = Fail(error, "corrupt LZMA data");
            break;
        }
        if (s.avail_in == 0) break;
    }
    out->assign(reinterpret_cast<char*>(buf), sizeof buf - s.avail_out);
    lzma_end(&s);
    return ok;
}

// The frame RECT, the frame rate and the frame count, from the (decompressed) bytes after byte 8.
bool ReadBody(std::string_view body, SwfHeader* h, std::string* error) {
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    if (body.empty()) return Fail(error, "truncated frame rectangle");
    // The top five bits of the first byte give the width in bits of each of the four coordinates.
    const int nbits = b[0] >> 3;
    // Rounded up to whole bytes, since the frame rate starts on a byte: 15 bits give (5 + 60 + 7)
    // / 8 = 9 bytes, and the largest width, 31, gives 17.
    const std::size_t rectBytes = (5 + 4 * std::size_t(nbits) + 7) / 8;
    if (body.size() < rectBytes) return Fail(error, "truncated frame rectangle");
    BitReader bits(b);
    // Steps over the width read above, so that the reader stands at the first coordinate. The
    // order of the next four calls is the order in the file: both x values, then both y values.
    bits.Unsigned(5);
    h->xMinTwips = bits.Signed(nbits);
    h->xMaxTwips = bits.Signed(nbits);
    h->yMinTwips = bits.Signed(nbits);
    h->yMaxTwips = bits.Signed(nbits);
    if (body.size() < rectBytes + 4) return Fail(error, "truncated after the frame rectangle");
    const unsigned char* p = b + rectBytes;
    // Little-endian fixed point with eight fraction bits: the bytes 0x00 0x18 make 0x1800, and
    // 6144 / 256 is 24 frames a second.
    h->frameRate = (p[0] | p[1] << 8) / 256.0;
    h->frameCount = p[2] | p[3] << 8;
    return true;
}

// The size check reads and inflates this much at a time.
constexpr std::size_t kCheckInChunk = 64 * 1024;
// The total is checked after each output chunk, so at most this much is decoded past the bound.
constexpr std::size_t kCheckOutChunk = 256 * 1024;

std::string Bytes(std::uint64_t n) { return std::to_string(n) + " bytes"; }

// Adds n uncompressed bytes; false (and TooLarge) once the count passes the bound.
bool Count(SwfSizeCheck* c, std::size_t n, std::uint64_t maxBytes) {
    // A total exactly equal to the bound still passes. The count in c already includes the eight
    // header bytes.
    c->bytes += n;
    if (c->bytes <= maxBytes) return true;
    c->verdict = SwfSizeCheck::TooLarge;
    c->reason = "inflates to more than " + Bytes(maxBytes);
    return false;
}

// Returns fewer bytes than asked at the end of the stream and 0 after that, which the callers take
// as the end of input.
std::size_t ReadChunk(std::istream& in, std::vector<unsigned char>* buf) {
    in.read(reinterpret_cast<char*>(buf->data()), static_cast<std::streamsize>(buf->size()));
    return static_cast<std::size_t>(in.gcount());
}

void CountStored(std::istream& in, std::uint64_t maxBytes, SwfSizeCheck* c) {
    std::vector<unsigned char> buf(kCheckInChunk);
    while (const std::size_t n = ReadChunk(in, &buf))
        if (!Count(c, n, maxBytes)) return;
    c->verdict = SwfSizeCheck::Within;
}

// Where only a reason is set, the verdict keeps the value a new SwfSizeCheck has.
void CountZlib(std::istream& in, std::uint64_t maxBytes, SwfSizeCheck* c) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        c->reason = "zlib could not be initialised";
        return;
    }
    std::vector<unsigned char> inBuf(kCheckInChunk), outBuf(kCheckOutChunk);
    // The end of input alone does not end the loop: inflate may still hold output that did not fit
    // the buffer, so it goes on until a call produces nothing.
    bool inputEnded = false;
    for (;;) {
        // Refilled only when used up, as next_in points into inBuf and reading earlier would
        // overwrite input not yet consumed.
        if (z.avail_in == 0 && !inputEnded) {
            const std::size_t n = ReadChunk(in, &inBuf);
            inputEnded = n == 0;
            z.next_in = inBuf.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = outBuf.data();
        z.avail_out = static_cast<uInt>(outBuf.size());
        const int ret = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = outBuf.size() - z.avail_out;
        // Counted before ret is looked at, so that the output of the last call, or of a failing
        // one, is in the total as well.
        if (!Count(c, produced, maxBytes)) break;
        if (ret == Z_STREAM_END) {
            c->verdict = SwfSizeCheck::Within;
            break;
        }
        // Z_BUF_ERROR only says that no progress was possible; the next round brings more input,
        // or the test below ends the loop.
        if (ret != Z_OK && ret != Z_BUF_ERROR) {
            c->reason = "corrupt zlib data";
            break;
        }
        // Cut short: what there is fits.
        if (inputEnded && z.avail_in == 0 && produced == 0) {
            c->verdict = SwfSizeCheck::Within;
            break;
        }
    }
    inflateEnd(&z);
}

void CountLzma(std::istream& in, const unsigned char* props, std::uint64_t maxBytes, SwfSizeCheck* c) {
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, props, 5) != LZMA_OK) {
        c->reason = "bad LZMA properties";
        return;
    }
    // The decoder allocates the whole dictionary up front, as the SWF player would: a claim past
    // the bound is refused as it stands. Within it, no match can reach further back than the bound.
    const std::uint32_t dictionary = static_cast<lzma_options_lzma*>(filters[0].options)->dict_size;
    // Each way out from here has to free the options, as this branch does for itself.
    if (dictionary > maxBytes) {
        std::free(filters[0].options);
        c->verdict = SwfSizeCheck::TooLarge;
        c->reason = "claims an LZMA dictionary of " + Bytes(dictionary);
        return;
    }
    lzma_stream s = LZMA_STREAM_INIT;
    const lzma_ret init = lzma_raw_decoder(&s, filters);
    std::free(filters[0].options);
    if (init != LZMA_OK) {
        c->reason = init == LZMA_OPTIONS_ERROR ? "bad LZMA properties" : "liblzma failed";
        return;
    }
    std::vector<unsigned char> inBuf(kCheckInChunk), outBuf(kCheckOutChunk);
    bool inputEnded = false;
    for (;;) {
        if (s.avail_in == 0 && !inputEnded) {
            const std::size_t n = ReadChunk(in, &inBuf);
            inputEnded = n == 0;
            s.next_in = inBuf.data();
            s.avail_in = n;
        }
        s.next_out = outBuf.data();
        s.avail_out = outBuf.size();
        const lzma_ret ret = lzma_code(&s, LZMA_RUN);
        const std::size_t produced = outBuf.size() - s.avail_out;
        if (!Count(c, produced, maxBytes)) break;
        // The output buffer is empty at each call and input is refilled when used up, so
        // LZMA_BUF_ERROR means that the data ran out. Like a stream cut short, it counts as
        // fitting.
        if (ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR ||
            (ret == LZMA_OK && inputEnded && s.avail_in == 0 && produced == 0)) {
            c->verdict = SwfSizeCheck::Within;
            break;
        }
        if (ret != LZMA_OK) {
            c->reason = "corrupt LZMA data";
            break;
        }
    }
    lzma_end(&s);
}

}  // namespace

SwfSizeCheck CheckSwfSize(std::istream& in, std::uint64_t maxBytes) {
    SwfSizeCheck c;
    unsigned char head[kZwsPrefix];
    // Eight bytes are common to all three forms; the other nine of a ZWS prefix are read further
    // down, once the signature is known.
    in.read(reinterpret_cast<char*>(head), 8);
    if (in.gcount() < 8) {
        c.reason = "too short for an SWF header";
        return c;
    }
    const std::string_view signature(reinterpret_cast<const char*>(head), 3);
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS") {
        c.reason = "unknown signature (not an SWF file)";
        return c;
    }
    // The header counts towards the size, as it does in the length the file declares.
    c.bytes = 8;
    // The player sizes its buffer by this before it inflates anything.
    if (const std::uint32_t declared = Le32(head + 4); declared > maxBytes) {
        c.verdict = SwfSizeCheck::TooLarge;
        c.reason = "declares " + Bytes(declared);
        return c;
    }
    // Adding 0 tests the eight header bytes themselves, for a bound smaller than 8 with a declared
    // length that is smaller still.
    if (!Count(&c, 0, maxBytes)) return c;
    if (signature == "FWS") {
        CountStored(in, maxBytes, &c);
    } else if (signature == "CWS") {
        CountZlib(in, maxBytes, &c);
    } else {
        in.read(reinterpret_cast<char*>(head + 8), kZwsPrefix - 8);
        if (in.gcount() < std::streamsize(kZwsPrefix - 8)) {
            c.reason = "too short for an LZMA SWF header";
            return c;
        }
        // The properties are bytes 12 to 16. The compressed length in bytes 8 to 11 is not used:
        // the data itself shows where it ends.
        CountLzma(in, head + 12, maxBytes, &c);
    }
    return c;
}

SwfSizeCheck CheckSwfSize(std::string_view bytes, std::uint64_t maxBytes) {
    // Copies the bytes into a stream, so that memory and files go through the same check.
    std::istringstream in{std::string(bytes)};
    return CheckSwfSize(in, maxBytes);
}

SwfSizeCheck CheckSwfSizeFile(const std::string& path, std::uint64_t maxBytes) {
    // Binary mode keeps Windows from translating line ends, which would change both the data and
    // the count.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SwfSizeCheck c;
        c.reason = "cannot open the file";
        return c;
    }
    return CheckSwfSize(in, maxBytes);
}

const char* SwfCompressionName(SwfCompression c) {
    switch (c) {
        case SwfCompression::None:
            return "none";
        case SwfCompression::Zlib:
            return "zlib";
        case SwfCompression::Lzma:
            return "lzma";
    }
    // Reached only by a value outside the enumeration.
    return "none";
}

// A pixel is 20 twips, so 0 to 11000 gives 550. The difference is taken in 64 bits, and the
// division drops any part of a pixel.
int SwfHeader::width() const { return static_cast<int>((std::int64_t(xMaxTwips) - xMinTwips) / 20); }
int SwfHeader::height() const { return static_cast<int>((std::int64_t(yMaxTwips) - yMinTwips) / 20); }

std::optional<SwfHeader> ReadSwfHeader(std::string_view bytes, std::string* error) {
    if (bytes.size() < 8) {
        Fail(error, "too short for an SWF header");
        return std::nullopt;
    }
    SwfHeader h;
    const std::string_view signature = bytes.substr(0, 3);
    if (signature == "FWS")
        h.compression = SwfCompression::None;
    else if (signature == "CWS")
        h.compression = SwfCompression::Zlib;
    else if (signature == "ZWS")
        h.compression = SwfCompression::Lzma;
    else {
        Fail(error, "unknown signature (not an SWF file)");
        return std::nullopt;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    h.version = b[3];
    // The length as the file declares it; it is not compared with the bytes at hand.
    h.fileLength = Le32(b + 4);

    // Declared outside the switch because body may be a view into it and is read after the switch.
    std::string decoded;
    std::string_view body;
    switch (h.compression) {
        case SwfCompression::None:
            body = bytes.substr(8);
            break;
        case SwfCompression::Zlib:
            if (!Inflate(bytes.substr(8), &decoded, error)) return std::nullopt;
            body = decoded;
            break;
        case SwfCompression::Lzma:
            if (bytes.size() < kZwsPrefix) {
                Fail(error, "too short for an LZMA SWF header");
                return std::nullopt;
            }
            if (!DecodeLzma(b + 12, bytes.substr(kZwsPrefix), &decoded, error)) return std::nullopt;
            body = decoded;
            break;
    }
    if (!ReadBody(body, &h, error)) return std::nullopt;
    return h;
}

std::optional<SwfHeader> ReadSwfHeaderFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open the file");
        return std::nullopt;
    }
    std::string prefix(kSwfHeaderFilePrefix, '\0');
    in.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    // A file shorter than the prefix sets eofbit and failbit but not badbit, so it is not taken
    // for a read error.
    if (in.bad()) {
        Fail(error, "cannot read the file");
        return std::nullopt;
    }
    // Drops the zero filling behind the bytes read, which would otherwise be parsed as header data
    // in a short file.
    prefix.resize(static_cast<std::size_t>(in.gcount()));
    return ReadSwfHeader(prefix, error);
}

}  // namespace halvio
