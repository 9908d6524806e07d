#pragma once

// The play clock text and the version numbers of lecture and page files.
//
// Event rows carry time texts "HH:MM:SS.t"; a row is due when its text is not greater than the
// play clock text, compared as byte strings, so both must be formatted exactly alike.

#include <string>
#include <string_view>

namespace halvio {

// Position in milliseconds -> "HH:MM:SS.t": the seconds (position / 1000, truncated) as a UTC time
// of day, then '.' and (position % 1000) / 100. Hours wrap at 24, as a time of day does.
std::string PlayClockText(int positionMs);

// "HH:MM:SS.t" read as "%d:%d:%d.%d" -> ((h * 60 + m) * 60 + s) * 1000 + t * 100 milliseconds.
// Reading stops at the first text that does not fit; the fields not read count as 0. The result
// saturates at the limits of int.
int ParseTimeText(std::string_view text);

// The decimal number after the last capital 'V' of a version text, or the whole text when it has
// none: leading blanks, an optional sign, digits and a point; conversion stops at the first other
// character and no digits give 0. The text ends at its first zero byte. Independent of the locale.
double ParseLectureVersion(std::string_view text);
// The 8-byte field of a lecture file (or any zero-terminated text).
double ParseLectureVersion(const char* text8);

}  // namespace halvio
