/*
 * Converts millisecond positions to clock texts and back, and takes version numbers out of header
 * texts. ParseTimeText collects up to four fields through ScanInt and joins them into
 * milliseconds, while ParseLectureVersion marks out the digits itself and leaves only the
 * conversion to the standard library. No state is kept between calls.
 */
#include "player/document/play_clock.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "player/document/byte_reader.h"

namespace halvio {

std::string PlayClockText(int positionMs) {
    const int seconds = positionMs / 1000;
    // A time of day, also for the (never expected) negative positions: 1969-12-31 23:59:59 for -1 s.
    const int ofDay = ((seconds % 86400) + 86400) % 86400;
    // Cut, not rounded: 3723456 ms leaves 456, hence 4 tenths, and gives "01:02:03.4".
    const int tenths = (positionMs % 1000) / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%d", ofDay / 3600, ofDay / 60 % 60, ofDay % 60, tenths);
    return text;
}

namespace {

// One "%d" of scanf: blanks, a sign, digits. False when no digits follow.
bool ScanInt(std::string_view text, std::size_t* pos, std::int64_t* value) {
    std::size_t i = *pos;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Once v reaches the limit of int, further digits are consumed but not added: v cannot
        // overflow, and the position still ends behind the whole number.
        if (v < std::numeric_limits<int>::max()) v = v * 10 + (text[i] - '0');
        ++i;
    }
    // Neither output is touched on failure, so the caller's field keeps its 0.
    if (i == digits) return false;
    *value = negative ? -v : v;
    *pos = i;
    return true;
}

}  // namespace

int ParseTimeText(std::string_view text) {
    std::int64_t fields[4] = {0, 0, 0, 0};
    const char separators[3] = {':', ':', '.'};
    std::size_t pos = 0;
    for (int f = 0; f < 4; ++f) {
        if (!ScanInt(text, &pos, &fields[f])) break;
        // No separator follows the last field. It counts tenths however many digits it has: ".15"
        // adds 1500 ms.
        if (f == 3) break;
        // The number just read still counts when its separator is wrong: "5:7;9" gives 5 h 7 min,
        // 18420000 ms.
        if (pos >= text.size() || text[pos] != separators[f]) break;
        ++pos;
    }
    // Each field is below 2^31 in magnitude, so this stays far inside int64.
    const std::int64_t ms = ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1000 + fields[3] * 100;
    if (ms > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (ms < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(ms);
}

double ParseLectureVersion(std::string_view text) {
    text = UpToZero(text);
    const std::size_t v = text.rfind('V');
    if (v != std::string_view::npos) text.remove_prefix(v + 1);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // The sign is taken by hand because from_chars does not accept a plus.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only digits and one point: exponents, "inf" and hexadecimal forms are not version numbers.
    std::size_t end = i;
    bool point = false;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !point))) {
        if (text[end] == '.') point = true;
        ++end;
    }
    double value = 0;
    const auto result = std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::fixed);
    // An empty range or a lone point is an error to from_chars and ends here as 0. "1.0.7" was cut
    // at its second point and gives 1.
    if (result.ec != std::errc()) return 0;
    return negative ? -value : value;
}

// The text must contain a zero byte, since strlen looks for one.
double ParseLectureVersion(const char* text8) {
    return ParseLectureVersion(std::string_view(text8, std::strlen(text8)));
}

}  // namespace halvio
