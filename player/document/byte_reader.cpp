/*
 * Decodes little-endian numbers and length-prefixed texts from memory, and loads files under a
 * size bound. The text readers call ReadInt32 or ReadInt8 for the length and ReadView for the
 * bytes, so bounds are checked in those primitives and ok_ carries the result upward. pos_ never
 * passes size_, which keeps size_ - pos_ from wrapping.
 */
#include "player/document/byte_reader.h"

#include <QFile>

#include <cstring>

namespace halvio {

std::string_view UpToZero(std::string_view bytes) {
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

FileReadStatus ReadFileWithin(const QString& path, qint64 maxBytes, QByteArray* out) {
    out->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileReadStatus::CannotOpen;
    // A sequential device has no size to ask for, so only the loop below bounds it.
    if (!file.isSequential()) {
        const qint64 size = file.size();
        if (size > maxBytes) return FileReadStatus::TooLarge;
        out->reserve(static_cast<qsizetype>(size));
    }
    char chunk[1 << 16];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n <= 0) break;
        // Tested before the append, so out never grows past maxBytes even when the file does.
        if (out->size() + n > maxBytes) {
            *out = QByteArray();
            return FileReadStatus::TooLarge;
        }
        out->append(chunk, static_cast<qsizetype>(n));
    }
    return FileReadStatus::Ok;
}

std::int32_t ByteReader::ReadInt32() {
    if (!ok_ || size_ - pos_ < 4) {
        ok_ = false;
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data_ + pos_);
    pos_ += 4;
    // Widened to unsigned first, so that shifting the top byte by 24 cannot overflow a signed int;
    // 01 02 00 00 gives 513.
    const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                            std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(u);
}

std::int8_t ByteReader::ReadInt8() {
    if (!ok_ || size_ - pos_ < 1) {
        ok_ = false;
        return 0;
    }
    return static_cast<std::int8_t>(data_[pos_++]);
}

bool ByteReader::Skip(std::size_t n) {
    // Compares n with the bytes left, since pos_ + n could wrap for a huge n.
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return false;
    }
    pos_ += n;
    return true;
}

std::string_view ByteReader::ReadView(std::size_t n) {
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return {};
    }
    std::string_view view(data_ + pos_, n);
    pos_ += n;
    return view;
}

bool ByteReader::ReadCountedText(std::string* out, std::size_t maxBytes) {
    const std::int32_t n = ReadInt32();
    if (!ok_) return false;
    if (n < 0 || static_cast<std::size_t>(n) > maxBytes) {
        ok_ = false;
        return false;
    }
    const std::string_view bytes = ReadView(static_cast<std::size_t>(n));
    if (!ok_) return false;
    // The reader has already passed all n bytes: a length of 5 over "ab", a zero and "cd" gives
    // "ab", and the next read starts after "cd".
    out->assign(UpToZero(bytes));
    return true;
}

bool ByteReader::ReadShortText(std::string* out) {
    const std::int8_t n = ReadInt8();
    if (!ok_) return false;
    // The length counts the zero, so an empty text has length 1; a stored byte of 200 reads as -56
    // and fails here.
    if (n < 1) {
        ok_ = false;
        return false;
    }
    const std::string_view bytes = ReadView(static_cast<std::size_t>(n));
    if (!ok_) return false;
    out->assign(UpToZero(bytes));
    return true;
}

}  // namespace halvio
