#pragma once

// Windows code pages of RTF text. A \'hh byte is in the code page of the current font's character
// set, else in the document's \ansicpg. Decoding never fails: bytes the code page cannot read become
// U+FFFD.

#include <QString>

#include <string_view>

namespace halvio {

constexpr int kCodePageAnsi = 1252;
constexpr int kCodePageKorean = 949;
constexpr int kCharsetAnsi = 0;
constexpr int kCharsetHangul = 129;

// The Windows code page of an RTF \fcharset value (129 Hangul is 949), or 0 for the sets that name
// none (1 default, 2 symbol, unknown values): those follow the document's code page.
int CodePageOfCharset(int charset);

// Whether bytes in this code page can be converted here; others are read as 1252.
bool IsKnownCodePage(int codePage);

// Decodes bytes of a Windows code page (1252, 949, 932, 1251, ...).
QString DecodeCodePage(std::string_view bytes, int codePage);

}  // namespace halvio
