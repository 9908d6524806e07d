/*
 * Appends integers and texts in the layouts that ByteReader decodes, low byte first. Text writers
 * that shorten their input set truncated_, which then stays set, and compute the length prefix
 * after the cut, so that it matches the bytes that follow.
 */
#include "player/document/byte_writer.h"

#include <algorithm>

namespace halvio {

void ByteWriter::WriteInt32(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    bytes_.append(b, 4);
}

void ByteWriter::WriteInt8(std::int8_t value) { bytes_.append(static_cast<char>(value)); }

void ByteWriter::WriteBytes(std::string_view bytes) {
    bytes_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void ByteWriter::WriteZeros(std::size_t n) { bytes_.append(static_cast<qsizetype>(n), '\0'); }

void ByteWriter::WriteFixed(std::string_view text, std::size_t n) {
    if (text.size() > n) truncated_ = true;
    // With n = 4, "ab" gets two zeros, while "abcde" becomes "abcd" with no terminating zero.
    const std::size_t k = std::min(text.size(), n);
    WriteBytes(text.substr(0, k));
    WriteZeros(n - k);
}

void ByteWriter::WriteCountedText(std::string_view text) {
    if (text.size() > INT32_MAX) {
        truncated_ = true;
        text = text.substr(0, INT32_MAX);
    }
    WriteInt32(static_cast<std::int32_t>(text.size()));
    WriteBytes(text);
}

void ByteWriter::WriteCountedTextWithZero(std::string_view text, std::size_t maxBytes) {
    // The clamp comes before the subtraction because a maxBytes of 0 would wrap; it is treated as
    // 1 and leaves room for the zero alone. A maxBytes of 10 allows 9 text bytes.
    const std::size_t limit = std::clamp<std::size_t>(maxBytes, 1, INT32_MAX) - 1;
    if (text.size() > limit) {
        truncated_ = true;
        text = text.substr(0, limit);
    }
    WriteInt32(static_cast<std::int32_t>(text.size() + 1));
    WriteBytes(text);
    WriteZeros(1);
}

void ByteWriter::WriteShortText(std::string_view text) {
    // 126 bytes and the zero make 127, the largest length a signed byte holds.
    if (text.size() > 126) {
        truncated_ = true;
        text = text.substr(0, 126);
    }
    WriteInt8(static_cast<std::int8_t>(text.size() + 1));
    WriteBytes(text);
    WriteZeros(1);
}

}  // namespace halvio
