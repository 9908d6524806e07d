#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace halvio {

namespace {

// One converter per direction and thread: iconv handles keep shift state and are not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; on a bad sequence appends `bad` and skips `skip(in)` bytes.
    template <typename SkipFn>
    std::string Run(std::string_view in, std::string_view bad, SkipFn skip) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(in);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ (invalid) or EINVAL (truncated at the end): replace and resynchronise.
            out.append(bad);
            size_t n = skip(std::string_view(src, left));
            if (n > left) n = left;
            src += n;
            left -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

size_t Utf8SequenceLength(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    size_t n = 1;
    if (c >= 0xF0 && c <= 0xF4) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC2 && c < 0xE0) n = 2;
    if (n > s.size()) return s.size();
    // Stop early at the first byte that is not a continuation, so a broken sequence costs one '?'.
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
    return n;
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
    thread_local Converter conv("UTF-8", "CP949");
    // An unassigned double-byte cell (lead and trail both high bytes) is one bad character; a lead
    // byte followed by plain ASCII costs only the lead, so that the ASCII survives.
    return conv.Run(cp949, "\xEF\xBF\xBD", [](std::string_view s) {
        const auto lead = static_cast<unsigned char>(s[0]);
        if (lead >= 0x81 && lead <= 0xFE && s.size() >= 2 && static_cast<unsigned char>(s[1]) >= 0x81 &&
            static_cast<unsigned char>(s[1]) <= 0xFE)
            return size_t{2};
        return size_t{1};
    });
}

std::string Utf8ToCp949(std::string_view utf8) {
    thread_local Converter conv("CP949", "UTF-8");
    return conv.Run(utf8, "?", Utf8SequenceLength);
}

QString Cp949ToQString(std::string_view cp949) {
    const std::string utf8 = Cp949ToUtf8(cp949);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToCp949(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp949(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace halvio
