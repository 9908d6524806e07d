#pragma once

// The header of an SWF movie: compression, version, stage size, frame rate and frame count. The
// player traces these and uses the frame count and rate to know when a looping movie has played
// through; only the first bytes of a file are read.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace halvio {

enum class SwfCompression {
    None,  // "FWS"
    Zlib,  // "CWS": a zlib stream from byte 8
    Lzma,  // "ZWS": raw LZMA1 data from byte 17
};

// "none", "zlib" or "lzma".
const char* SwfCompressionName(SwfCompression c);

struct SwfHeader {
    SwfCompression compression = SwfCompression::None;
    int version = 0;               // byte 3
    std::uint32_t fileLength = 0;  // as the header states: the length of the uncompressed file
    // The frame rectangle in twips (1/20 pixel); signed, and xMin/yMin need not be 0.
    int xMinTwips = 0, xMaxTwips = 0, yMinTwips = 0, yMaxTwips = 0;
    double frameRate = 0;  // frames per second, from 8.8 fixed point
    int frameCount = 0;    // uint16

    // Stage size in pixels: (max - min) / 20, truncated toward zero.
    int width() const;
    int height() const;
};

// The most bytes ReadSwfHeaderFile reads from a file.
constexpr std::size_t kSwfHeaderFilePrefix = 64 * 1024;

// Reads the header from the start of an SWF file: the first bytes suffice, the whole file may be
// given. Compressed files are decompressed only as far as the header reaches. On failure returns
// nullopt and sets *error (when given) to a short English reason.
std::optional<SwfHeader> ReadSwfHeader(std::string_view bytes, std::string* error = nullptr);

// Reads at most kSwfHeaderFilePrefix bytes of the file at path and passes them to ReadSwfHeader.
std::optional<SwfHeader> ReadSwfHeaderFile(const std::string& path, std::string* error = nullptr);

// Whether a movie is small enough to hand to the SWF player, which allocates what a movie's header
// claims and inflates the whole of it: a few kilobytes can otherwise claim or inflate to gigabytes.
struct SwfSizeCheck {
    enum Verdict {
        Within,      // declared and inflated length both within the bound
        TooLarge,    // the declared length, the inflated length or the LZMA dictionary passes it
        Unreadable,  // not an SWF file, or its compressed data is corrupt (not counted further)
    };
    Verdict verdict = Unreadable;
    // The uncompressed file's length as far as it was counted: the 8 header bytes and what the body
    // inflated to, stopping soon after the bound.
    std::uint64_t bytes = 0;
    std::string reason;  // a short English reason unless Within
};

// Checks the movie in `in` against maxBytes. The body is inflated in small pieces and only counted,
// never kept; the LZMA dictionary used is at most maxBytes (a movie claiming more is TooLarge
// before anything is allocated), so the check itself needs little memory whatever the file claims.
SwfSizeCheck CheckSwfSize(std::istream& in, std::uint64_t maxBytes);
SwfSizeCheck CheckSwfSize(std::string_view bytes, std::uint64_t maxBytes);
// Unreadable when the file cannot be opened.
SwfSizeCheck CheckSwfSizeFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace halvio
