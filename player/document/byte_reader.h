#pragma once

// A bounded little-endian reader over bytes held in memory. Lecture and page files come from
// archives we did not write, so every read is checked against the bytes left: a read that does not
// fit reads nothing, marks the reader failed and every later read fails too (sticky), so a parser
// may check ok() at the end of a record instead of after each field. The bytes are not owned.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvio {

class ByteReader {
public:
    ByteReader(const char* data, std::size_t size) : data_(data), size_(size) {}
    // Reads the array in place: it must outlive the reader.
    explicit ByteReader(const QByteArray& bytes)
        : ByteReader(bytes.constData(), static_cast<std::size_t>(bytes.size())) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    void Fail() { ok_ = false; }

    // 0 after a failure.
    std::int32_t ReadInt32();
    std::int8_t ReadInt8();

    bool Skip(std::size_t n);
    // The next n bytes, or an empty view (and failure) when fewer are left.
    std::string_view ReadView(std::size_t n);

    // Int32 length n, then n bytes; the text ends at the first zero byte or after n bytes. A
    // negative n, or one above maxBytes or the bytes left, fails without reading the bytes.
    bool ReadCountedText(std::string* out, std::size_t maxBytes = SIZE_MAX);

    // Signed byte n counting a terminating zero, then n bytes (lecture files). n must be 1 to 127.
    bool ReadShortText(std::string* out);

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The text that a zero-terminated buffer of these bytes holds: up to the first zero, else all.
std::string_view UpToZero(std::string_view bytes);

enum class FileReadStatus { Ok, CannotOpen, TooLarge };

// Reads a whole file into out unless it holds more than maxBytes: a larger file is refused before
// anything is read, and one that grows while it is read stops at maxBytes + 1, so memory follows
// the bytes that are there and never more than the bound. A read error keeps what came before it.
FileReadStatus ReadFileWithin(const QString& path, qint64 maxBytes, QByteArray* out);

}  // namespace halvio
