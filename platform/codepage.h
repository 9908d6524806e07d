#pragma once

// Code page 949 (Korean, a superset of EUC-KR) to and from Unicode. Lecture, page, quiz and archive
// texts are CP949 bytes; they are converted only at the edge (display, file names).
// Conversions never throw and never fail: an invalid or truncated CP949 sequence becomes U+FFFD,
// a character that CP949 cannot hold becomes '?'.

#include <QString>

#include <string>
#include <string_view>

namespace halvio {

std::string Cp949ToUtf8(std::string_view cp949);
std::string Utf8ToCp949(std::string_view utf8);

QString Cp949ToQString(std::string_view cp949);
std::string QStringToCp949(const QString& text);

}  // namespace halvio
