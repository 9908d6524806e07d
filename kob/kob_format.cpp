/*
 * Maps between plain and stored member names, and between values and archive bytes, without
 * keeping any state. Name handling goes through one table of extension pairs, matched on the
 * lower-cased text from the last dot, so packing and unpacking agree on which kinds are
 * compressed. The field and integer helpers come in write/read pairs whose layouts must stay in
 * step.
 */
#include "kob/kob_format.h"

#include <array>
#include <cstring>

namespace halvio {

namespace {

struct Kind {
    const char* extension;        // uncompressed, lower case
    const char* storedExtension;  // lower case
};

// Each pair may differ only in its last letter, because StoredName and ExpandedName replace just
// that one character.
constexpr std::array<Kind, 5> kKinds = {{
    {".qlv", ".qlz"},
    {".qvo", ".qvz"},
    {".swf", ".swz"},
    {".htm", ".htz"},
    {".html", ".htmz"},
}};

// The text from the last '.', lower-cased; empty when there is none.
QString Extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

}  // namespace

QString KobFailureString() { return QString(QChar(0xFF)); }

bool IsKobFailure(const QString& result) {
    // The size test guards the index, so an empty result is not a failure.
    return (result.size() == 1 && result[0] == QChar(0xFF)) || IsKobCancelled(result);
}

QString KobCancelledString() {
    const QChar chars[] = {QChar(0xFF), QChar(0xFE)};
    // The array has no terminating zero, hence the explicit length.
    return QString(chars, 2);
}

bool IsKobCancelled(const QString& result) { return result == KobCancelledString(); }

bool IsCompressedKind(const QString& name) {
    const QString ext = Extension(name);
    for (const Kind& k : kKinds)
        if (ext == QLatin1String(k.extension)) return true;
    return false;
}

QString StoredName(const QString& name) {
    if (!IsCompressedKind(name)) return name;
    QString stored = name;
    stored[stored.size() - 1] = 'z';
    return stored;
}

std::optional<QString> ExpandedName(const QString& storedName) {
    const QString ext = Extension(storedName);
    for (const Kind& k : kKinds) {
        if (ext != QLatin1String(k.storedExtension)) continue;
        QString expanded = storedName;
        const char* e = k.extension;
        // The whole stored extension picks the letter: ".htz" gives 'm', ".htmz" gives 'l'.
        expanded[expanded.size() - 1] = QLatin1Char(e[std::strlen(e) - 1]);
        return expanded;
    }
    return std::nullopt;
}

bool IsStoredLectureFile(const QString& storedName) { return Extension(storedName) == QLatin1String(".qlz"); }

QByteArray FieldText(const char* field, int size) {
    // The search stops at size, so a field without a zero is never read past its end.
    const void* zero = std::memchr(field, 0, static_cast<size_t>(size));
    const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - field) : size;
    return QByteArray(field, length);
}

QByteArray MakeField(const QByteArray& text, int size) {
    QByteArray field(size, '\0');
    // Copying at most size - 1 bytes keeps the final zero; size must be at least 1.
    std::memcpy(field.data(), text.constData(),
                static_cast<size_t>(std::min<qsizetype>(text.size(), size - 1)));
    return field;
}

void PutInt32(QByteArray* out, std::int32_t value) {
    // Shifting an unsigned value fixes the byte order on every host: 264 becomes 08 01 00 00.
    const auto v = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out->append(bytes, 4);
}

std::int32_t GetInt32(const char* bytes) {
    // Plain char may be signed, and bytes from 0x80 up would then sign-extend into the higher
    // ones. FF FF FF FF yields -1, so a size or count read here can be negative.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const std::uint32_t v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                            (std::uint32_t{b[3]} << 24);
    return static_cast<std::int32_t>(v);
}

}  // namespace halvio
