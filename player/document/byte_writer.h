#pragma once

// Little-endian writer into a growing byte array: the authoring side of ByteReader. Texts are
// written in the three encodings of the lecture formats; a text longer than its encoding can hold
// is cut (see each call) and noted in truncated(), so a builder can refuse such input.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvio {

class ByteWriter {
public:
    const QByteArray& bytes() const { return bytes_; }
    QByteArray take() { return std::move(bytes_); }
    // True once any text had to be cut.
    bool truncated() const { return truncated_; }

    void WriteInt32(std::int32_t value);
    void WriteInt8(std::int8_t value);
    void WriteBytes(std::string_view bytes);
    void WriteZeros(std::size_t n);
    // Exactly n bytes: the text cut or padded with zeros (fixed-size version fields).
    void WriteFixed(std::string_view text, std::size_t n);

    // Int32 length, then the bytes without a terminating zero (page files).
    void WriteCountedText(std::string_view text);
    // Int32 length counting a terminating zero, the bytes and the zero; at most maxBytes in all.
    void WriteCountedTextWithZero(std::string_view text, std::size_t maxBytes);
    // Signed length byte counting a terminating zero, the bytes and the zero; at most 126 bytes.
    void WriteShortText(std::string_view text);

private:
    QByteArray bytes_;
    bool truncated_ = false;
};

}  // namespace halvio
