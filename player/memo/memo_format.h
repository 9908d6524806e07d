#pragma once

// The character and paragraph format records the memo view and its tool bar exchange, in the
// units and bits of a rich edit control: sizes in twips, colours as colour references
// (0x00BBGGRR), a mask that says which fields hold.

#include <QString>

#include <cstdint>

namespace halvio {

using COLORREF = std::uint32_t;

// Character mask bits and the effects bits that share their low values.
constexpr std::uint32_t CFM_BOLD = 0x00000001;
constexpr std::uint32_t CFM_ITALIC = 0x00000002;
constexpr std::uint32_t CFM_UNDERLINE = 0x00000004;
constexpr std::uint32_t CFM_STRIKEOUT = 0x00000008;
constexpr std::uint32_t CFM_PROTECTED = 0x00000010;
constexpr std::uint32_t CFM_CHARSET = 0x08000000;
constexpr std::uint32_t CFM_OFFSET = 0x10000000;
constexpr std::uint32_t CFM_FACE = 0x20000000;
constexpr std::uint32_t CFM_COLOR = 0x40000000;
constexpr std::uint32_t CFM_SIZE = 0x80000000;
constexpr std::uint32_t CFE_BOLD = CFM_BOLD;
constexpr std::uint32_t CFE_ITALIC = CFM_ITALIC;
constexpr std::uint32_t CFE_UNDERLINE = CFM_UNDERLINE;
constexpr std::uint32_t CFE_STRIKEOUT = CFM_STRIKEOUT;

constexpr std::uint32_t PFM_STARTINDENT = 0x00000001;
constexpr std::uint32_t PFM_OFFSET = 0x00000004;
constexpr std::uint32_t PFM_ALIGNMENT = 0x00000008;
constexpr int PFA_LEFT = 1;
constexpr int PFA_RIGHT = 2;
constexpr int PFA_CENTER = 3;

// A point size n is stored as n * 19 twips (not 20); the tool bar divides by 19 to read it back,
// and stored notes rely on both.
constexpr int kMemoTwipsPerPoint = 19;

struct MemoCharFormat {
    std::uint32_t mask = 0;
    std::uint32_t effects = 0;
    int heightTwips = 0;
    COLORREF color = 0;
    QString face;
    int charset = 1;  // 129 = Hangul, 1 = default
};

struct MemoParaFormat {
    std::uint32_t mask = 0;
    int alignment = PFA_LEFT;
    int startIndentTwips = 0;
};

}  // namespace halvio
