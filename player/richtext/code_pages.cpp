/*
 * Turns bytes of a Windows code page into a QString and maps RTF character set numbers to code
 * pages. DecodeCodePage takes the shortest path that fits: pure ASCII is widened directly, 949
 * goes to the platform converter, and the rest runs through iconv handles that ConverterCache
 * keeps per thread. A page iconv cannot open is read as 1252, and as Latin-1 if that fails too.
 * IsKnownCodePage asks the same cache, so a check also opens the handle a later decode uses.
 */
#include "player/richtext/code_pages.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <unordered_map>

#include "platform/codepage.h"

namespace halvio {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string IconvName(int codePage) {
    switch (codePage) {
        case 10000: return "MACINTOSH";
        case 1361: return "JOHAB";
        default: return "CP" + std::to_string(codePage);
    }
}

bool IsDoubleByte(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

// iconv handles keep shift state and are not thread-safe: one set per thread, opened on first use.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [page, cd] : converters_)
            if (cd != kNoConverter) iconv_close(cd);
    }
    iconv_t Get(int codePage) {
        auto it = converters_.find(codePage);
        if (it != converters_.end()) return it->second;
        iconv_t cd = codePage > 0 ? iconv_open("UTF-16LE", IconvName(codePage).c_str()) : kNoConverter;
        // A failed open is stored as well, so an unsupported page costs one iconv_open per thread
        // and not one per string.
        converters_.emplace(codePage, cd);
        return cd;
    }

private:
    std::unordered_map<int, iconv_t> converters_;
};

ConverterCache& Converters() {
    thread_local ConverterCache cache;
    return cache;
}

QString Convert(iconv_t cd, std::string_view in, bool doubleByte) {
    QString out;
    out.reserve(static_cast<qsizetype>(in.size()));
    // A call without buffers puts the handle back in its initial state; the previous string may
    // have ended in the middle of a sequence.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char16_t buf[512];
    while (left > 0) {
        char* dst = reinterpret_cast<char*>(buf);
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(reinterpret_cast<const QChar*>(buf),
                   static_cast<qsizetype>((dst - reinterpret_cast<char*>(buf)) / 2));
        // E2BIG only means that the 512-unit buffer is full: src and left have moved on, so the
        // loop continues with an empty buffer.
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // An unreadable character costs one U+FFFD; a lead byte takes its trail byte with it
        // unless that is plain ASCII text, which survives.
        out.append(QChar::ReplacementCharacter);
        // For example, an unreadable 0x81 0x20 drops one byte and keeps the space, while an
        // unreadable 0x81 0xFF drops both.
        size_t skip = 1;
        if (doubleByte && left >= 2 && static_cast<unsigned char>(src[0]) >= 0x81 &&
            static_cast<unsigned char>(src[1]) >= 0x80)
            skip = 2;
        src += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

int CodePageOfCharset(int charset) {
    switch (charset) {
        case 0: return 1252;
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 130: return 1361;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 255: return 437;
        default: return 0;
    }
}

bool IsKnownCodePage(int codePage) {
    // DecodeCodePage does not send 949 to iconv, so the answer does not depend on what iconv
    // supports.
    if (codePage == kCodePageKorean) return true;
    return codePage > 0 && codePage < 65536 && Converters().Get(codePage) != kNoConverter;
}

QString DecodeCodePage(std::string_view bytes, int codePage) {
    // Bytes below 0x80 are read as ASCII whatever the page, so such text, and empty input, needs
    // no converter.
    bool ascii = true;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (codePage == kCodePageKorean) return Cp949ToQString(bytes);
    iconv_t cd = Converters().Get(codePage);
    if (cd == kNoConverter) cd = Converters().Get(kCodePageAnsi);
    if (cd == kNoConverter) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return Convert(cd, bytes, IsDoubleByte(codePage));
}

}  // namespace halvio
