#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <unordered_map>

namespace halvio {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string IconvName(int codePage) {
    switch (codePage) {
        case 10000:
            return "MACINTOSH";
        // The Macintosh double-byte pages are their Windows pages with a few single bytes of their
        // own (see DecodeMacJapanese).
        case 10001:
            return "CP932";
        case 10002:
            return "CP950";
        case 10003:
            return "CP949";
        case 10008:
            return "CP936";
        case 10007:
            return "MAC-CYRILLIC";
        case 10029:
            return "MAC-CENTRALEUROPE";
        case 65001:
            return "UTF-8";
        case 1361:
            return "JOHAB";
        default:
            return "CP" + std::to_string(codePage);
    }
}

bool IsDoubleByte(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361 ||
           codePage == 10001 || codePage == 10002 || codePage == 10003 || codePage == 10008;
}

// iconv handles keep shift state and are not thread-safe: one per code page, direction and
// thread, opened on first use.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (auto& [key, cd] : converters_)
            if (cd != kNoConverter) iconv_close(cd);
    }

    iconv_t Get(int codePage, bool toUtf8) {
        // The low bit holds the direction, so each direction of a page has its own entry: 949
        // gives 1899 towards UTF-8 and 1898 from it. The 64-bit type keeps the doubling from
        // overflowing.
        const std::int64_t key = std::int64_t{codePage} * 2 + (toUtf8 ? 1 : 0);
        const auto it = converters_.find(key);
        if (it != converters_.end()) return it->second;
        iconv_t cd = kNoConverter;
        if (codePage > 0 && codePage < 65536) {
            const std::string name = IconvName(codePage);
            cd = toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
        }
        // A failed open is stored too, so an unsupported page costs at most one iconv_open per
        // thread and direction. This is why the destructor has to skip kNoConverter.
        converters_.emplace(key, cd);
        return cd;
    }

private:
    std::unordered_map<std::int64_t, iconv_t> converters_;
};

Converters& ThreadConverters() {
    thread_local Converters converters;
    return converters;
}

// Converts in; on a bad sequence appends `bad` and skips `skip(rest)` bytes.
template <typename SkipFn>
std::string Run(iconv_t cd, std::string_view in, std::string_view bad, SkipFn skip) {
    std::string out;
    // The handle is reused, so state left by an earlier text has to be cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A two-byte Hangul character becomes three bytes in UTF-8, hence the factor 3/2. It is only a
    // first guess; append grows past it.
    out.reserve(in.size() * 3 / 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        // On E2BIG only buf was full: its content is already appended and iconv has advanced src
        // and left, so the loop goes on with an empty buf.
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ (invalid) or EINVAL (truncated at the end): replace and resynchronise.
        out.append(bad);
        size_t n = skip(std::string_view(src, left));
        if (n > left) n = left;
        src += n;
        left -= n;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// An unassigned double-byte cell (lead and trail both high bytes) is one bad character; a lead
// byte followed by plain ASCII costs only the lead, so that the ASCII survives.
size_t DoubleByteSkip(std::string_view s) {
    // Reads s[0] unchecked, which holds because Run calls a skip function only while bytes are
    // left. C9 A1 gives 2, C9 followed by 'A' gives 1, and a lone lead at the end gives 1.
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead >= 0x81 && lead <= 0xFE && s.size() >= 2 && static_cast<unsigned char>(s[1]) >= 0x81 &&
        static_cast<unsigned char>(s[1]) <= 0xFE)
        return 2;
    return 1;
}

size_t SingleByteSkip(std::string_view) { return 1; }

size_t Utf8SequenceLength(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    // Also applied to valid characters that CP949 lacks: the four bytes F0 9F 98 80 are skipped as
    // a whole and leave one '?'. For E3 81 41 the loop returns 2, so the 'A' is kept.
    size_t n = 1;
    if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC2 && c < 0xE0)
        n = 2;
    if (n > s.size()) return s.size();
    // Stop early at the first byte that is not a continuation, so a broken sequence costs one '?'.
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
    return n;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Mac Japanese is Shift-JIS with single bytes where Shift-JIS has none: 0x80 backslash (0x5C
// stays one too, as RTF writes it), 0xA0 no-break space, 0xFD to 0xFF copyright, trade mark and
// ellipsis. These are never lead bytes, so they are taken out before the rest is converted.
std::string DecodeMacJapanese(iconv_t cd, std::string_view bytes) {
    std::string out;
    size_t from = 0;
    const auto flush = [&](size_t to) {
        if (to > from) out += Run(cd, bytes.substr(from, to - from), kReplacementUtf8, DoubleByteSkip);
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            ++i;  // a lead byte and its trail
            continue;
        }
        const char* single = b == 0x80   ? "\\"
                             : b == 0xA0 ? "\xC2\xA0"
                             : b == 0xFD ? "\xC2\xA9"
                             : b == 0xFE ? "\xE2\x84\xA2"
                             : b == 0xFF ? "\xE2\x80\xA6"
                                         : nullptr;
        if (!single) continue;
        flush(i);
        out += single;
        from = i + 1;
    }
    flush(bytes.size());
    return out;
}

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
    const iconv_t cd = ThreadConverters().Get(kCodePageKorean, true);
    if (cd == kNoConverter) return std::string(cp949);
    return Run(cd, cp949, kReplacementUtf8, DoubleByteSkip);
}

std::string Utf8ToCp949(std::string_view utf8) {
    const iconv_t cd = ThreadConverters().Get(kCodePageKorean, false);
    if (cd == kNoConverter) return std::string(utf8);
    return Run(cd, utf8, "?", Utf8SequenceLength);
}

QString Cp949ToQString(std::string_view cp949) {
    const std::string utf8 = Cp949ToUtf8(cp949);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToCp949(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp949(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

int CodePageOfCharset(int charset) {
    switch (charset) {
        case 0:
            return 1252;
        case 77:
            return 10000;
        case 78:
            return 10001;
        case 79:
            return 10003;
        case 80:
            return 10008;
        case 81:
            return 10002;
        case 89:
            return 10007;
        case 88:
            return 10029;
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        default:
            return 0;
    }
}

int MacCodePageOf(int codePage) {
    switch (codePage) {
        case 932:
            return 10001;
        case 949:
            return 10003;
        case 936:
            return 10008;
        case 950:
            return 10002;
        case 1251:
            return 10007;
        case 1250:
            return 10029;
        case 1252:
            return 10000;
        default:
            return codePage;
    }
}

// Opens the converter as a side effect and leaves it cached for a later decode on this thread.
bool IsKnownCodePage(int codePage) { return ThreadConverters().Get(codePage, true) != kNoConverter; }

QString DecodeCodePage(std::string_view bytes, int codePage) {
    // Every code page here keeps ASCII as it is; rich text is mostly ASCII.
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    iconv_t cd = ThreadConverters().Get(codePage, true);
    if (cd == kNoConverter) {
        codePage = kCodePageAnsi;
        cd = ThreadConverters().Get(codePage, true);
    }
    if (cd == kNoConverter) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string utf8 = codePage == 10001        ? DecodeMacJapanese(cd, bytes)
                             : codePage == 65001      ? Run(cd, bytes, kReplacementUtf8, Utf8SequenceLength)
                             : IsDoubleByte(codePage) ? Run(cd, bytes, kReplacementUtf8, DoubleByteSkip)
                                                      : Run(cd, bytes, kReplacementUtf8, SingleByteSkip);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace halvio
