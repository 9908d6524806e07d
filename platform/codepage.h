#pragma once

// Windows code pages to and from Unicode. Lecture, page, quiz and archive texts are code page 949
// (Korean, a superset of EUC-KR) bytes; rich text may use any code page its fonts' character sets
// or its \ansicpg name. Texts are converted only at the edge (display, file names).
// Conversions never throw and never fail: an invalid or truncated sequence becomes U+FFFD, a
// character that CP949 cannot hold becomes '?'.

#include <QString>

#include <string>
#include <string_view>

namespace halvio {

constexpr int kCodePageAnsi = 1252;
constexpr int kCodePageKorean = 949;
constexpr int kCharsetAnsi = 0;
constexpr int kCharsetHangul = 129;

std::string Cp949ToUtf8(std::string_view cp949);
std::string Utf8ToCp949(std::string_view utf8);

QString Cp949ToQString(std::string_view cp949);
std::string QStringToCp949(const QString& text);

// The Windows code page of a font character set (RTF \fcharset, LOGFONT lfCharSet; 129 Hangul is
// 949), or 0 for the sets that name none (1 default, 2 symbol, unknown values): those follow the
// text's own code page.
int CodePageOfCharset(int charset);

// The Macintosh code page a document declared \mac gives text of a Windows code page's character
// set (932 Japanese is 10001, 949 Korean 10003, ...); other code pages are returned as they are.
int MacCodePageOf(int codePage);

// Whether bytes in this code page can be converted here.
bool IsKnownCodePage(int codePage);

// Decodes bytes of a Windows code page (1252, 949, 932, 1251, 10000 Macintosh, 10001 Mac Japanese,
// 1361 Johab, 65001 UTF-8, ...);
// a code page that cannot be converted is read as 1252.
QString DecodeCodePage(std::string_view bytes, int codePage);

}  // namespace halvio
