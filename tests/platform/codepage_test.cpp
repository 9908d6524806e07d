/*
 * Checks conversion between CP949 bytes, UTF-8 and QString, and decoding from other code pages.
 * Two tests sweep whole ranges by round trip; since that misses a mistake made alike in both
 * directions, fixed texts pin real byte values. Tables then feed malformed input: decoding must
 * yield U+FFFD and encoding a question mark, with the good characters around the damage kept. The
 * last test covers the mappings that choose a code page.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace halvio {
namespace {

TEST(Codepage, EveryModernHangulSyllableRoundTrips) {
    // The range holds 11,172 syllables against the 2,350 of KS X 1001, so the CP949 extension area
    // is exercised too. ASSERT ends the test at the first mismatch instead of reporting thousands.
    for (char32_t c = 0xAC00; c <= 0xD7A3; ++c) {
        const QString s = QString::fromUcs4(&c, 1);
        const std::string cp = QStringToCp949(s);
        ASSERT_EQ(cp.size(), 2u) << "U+" << std::hex << unsigned(c);
        ASSERT_EQ(Cp949ToQString(cp), s) << "U+" << std::hex << unsigned(c);
    }
}

TEST(Codepage, KsX1001SymbolRowsRoundTrip) {
    int symbols = 0;
    for (int lead = 0xA1; lead <= 0xAC; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string bytes{char(lead), char(trail)};
            const QString u = Cp949ToQString(bytes);
            // An unassigned pair decodes to one U+FFFD for both bytes. A decoder that rejected
            // everything would skip every cell here, so the count below demands more than 900 of
            // the 12 x 94 = 1,128 cells.
            if (u == QString(QChar(0xFFFD))) continue;  // unassigned cell
            EXPECT_EQ(QStringToCp949(u), bytes) << lead << "," << trail;
            ++symbols;
        }
    }
    // Rows 1-12 of KS X 1001 hold symbols, Latin, Greek, Cyrillic, kana and box drawing.
    EXPECT_GT(symbols, 900);
}

TEST(Codepage, KnownTexts) {
    EXPECT_EQ(Cp949ToUtf8("\xB0\xAD\xC0\xC7 \xC0\xDA\xB7\xE1 \xC7\xAE\xB1\xE2"), "강의 자료 풀기");
    EXPECT_EQ(Utf8ToCp949("새 페이지"), "\xBB\xF5 \xC6\xE4\xC0\xCC\xC1\xF6");
    EXPECT_EQ(Utf8ToCp949("plain ASCII 123"), "plain ASCII 123");
    EXPECT_EQ(Cp949ToUtf8(""), "");
}

// Used in both directions: CP949 in and UTF-8 out for the first suite, the reverse for the second.
// The name becomes part of the test name, so it must be unique in its table and hold only letters,
// digits and underscores.
struct BadCase {
    const char* name;
    std::string in;
    std::string out;
};

class CodepageBadCp949 : public ::testing::TestWithParam<BadCase> {};

TEST_P(CodepageBadCp949, BecomesReplacementCharacter) {
    EXPECT_EQ(Cp949ToUtf8(GetParam().in), GetParam().out);
}

// In B0 20 78 the space cannot be a trail byte, so B0 alone is replaced and the space survives. A2
// E9 is a well-formed pair with no character and gives one U+FFFD, while FF FF gives two. Literals
// are split before a letter such as B, which would otherwise join the hex escape.
INSTANTIATE_TEST_SUITE_P(Table, CodepageBadCp949,
                         ::testing::Values(BadCase{"lone_high_byte", "\x80", "\xEF\xBF\xBD"},
                                           BadCase{"truncated_at_end", "A\xB0", "A\xEF\xBF\xBD"},
                                           BadCase{"ff_in_middle",
                                                   "A\xFF"
                                                   "B",
                                                   "A\xEF\xBF\xBD"
                                                   "B"},
                                           BadCase{"lead_then_space", "\xB0 x", "\xEF\xBF\xBD x"},
                                           BadCase{"good_after_bad", "\xFF\xB0\xA1",
                                                   "\xEF\xBF\xBD\xEA\xB0\x80"},
                                           BadCase{"unassigned_cell",
                                                   "\xA2\xE9"
                                                   "a",
                                                   "\xEF\xBF\xBD"
                                                   "a"},
                                           BadCase{"only_bad", "\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

class CodepageBadUtf8 : public ::testing::TestWithParam<BadCase> {};

TEST_P(CodepageBadUtf8, BecomesQuestionMark) { EXPECT_EQ(Utf8ToCp949(GetParam().in), GetParam().out); }

// A broken sequence gives one question mark, not one per byte: EA B0 cut short yields a single
// one. In C3 EA B0 80, EA cannot continue C3, so only C3 is replaced and the rest becomes B0 A1.
INSTANTIATE_TEST_SUITE_P(Table, CodepageBadUtf8,
                         ::testing::Values(BadCase{"emoji_outside_cp949",
                                                   "a\xF0\x9F\x98\x80"
                                                   "b",
                                                   "a?b"},
                                           BadCase{"truncated_sequence", "x\xEA\xB0", "x?"},
                                           BadCase{"stray_continuation", "\x80z", "?z"},
                                           BadCase{"bad_then_hangul", "\xC3\xEA\xB0\x80", "?\xB0\xA1"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct DecodeCase {
    const char* name;
    int codePage;
    std::string bytes;
    QString text;
};

class CodepageDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CodepageDecode, Decodes) {
    EXPECT_EQ(DecodeCodePage(GetParam().bytes, GetParam().codePage), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodepageDecode,
    ::testing::Values(DecodeCase{"korean", 949, "\xC7\xD1\xB1\xDB", u"한글"_qs},
                      DecodeCase{"western", 1252, "caf\xE9 \x80", u"café €"_qs},
                      DecodeCase{"cyrillic", 1251, "\xCF\xF0\xE8", u"При"_qs},
                      DecodeCase{"shift_jis", 932, "\x93\xFA\x96\x7B", u"日本"_qs},
                      DecodeCase{"gbk", 936, "\xD6\xD0\xCE\xC4", u"中文"_qs},
                      DecodeCase{"big5", 950, "\xA4\xA4\xA4\xE5", u"中文"_qs},
                      DecodeCase{"macintosh", 10000, "\x8E", u"é"_qs},
                      DecodeCase{"mac_japanese", 10001, "\x93\xFA\x96\x7B\x82\xCC", u"日本の"_qs},
                      DecodeCase{"mac_japanese_own_single_bytes", 10001, "\x80\xA0\xFD\xFE\xFF\xB1\x93\xFA",
                                 u"\\\u00A0©™…ｱ日"_qs},
                      DecodeCase{"mac_japanese_truncated_lead", 10001, "a\x93", u"a\uFFFD"_qs},
                      DecodeCase{"utf8", 65001, "\xED\x95\x9C\xEA\xB8\x80 \xE6\x97\xA5", u"한글 日"_qs},
                      DecodeCase{"utf8_broken_sequence", 65001,
                                 "a\xED\x95"
                                 "b\xFF",
                                 u"a\uFFFDb\uFFFD"_qs},
                      DecodeCase{"unknown_page_reads_as_1252", 77777, "\xE9", u"é"_qs},
                      DecodeCase{"bad_double_byte_keeps_ascii", 936, "\x81 a\xD6\xD0", u"\uFFFD a中"_qs},
                      DecodeCase{"truncated_lead", 936, "x\xD6", u"x\uFFFD"_qs},
                      DecodeCase{"ascii", 1361, "plain", u"plain"_qs}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Codepage, CharsetsAndKnownCodePages) {
    EXPECT_EQ(CodePageOfCharset(kCharsetHangul), kCodePageKorean);
    EXPECT_EQ(CodePageOfCharset(kCharsetAnsi), kCodePageAnsi);
    EXPECT_EQ(CodePageOfCharset(204), 1251);
    EXPECT_EQ(CodePageOfCharset(128), 932);
    // Default and symbol sets name no code page.
    EXPECT_EQ(CodePageOfCharset(1), 0);
    EXPECT_EQ(CodePageOfCharset(2), 0);
    EXPECT_EQ(CodePageOfCharset(78), 10001);
    EXPECT_EQ(MacCodePageOf(932), 10001);
    EXPECT_EQ(MacCodePageOf(1252), 10000);
    EXPECT_EQ(MacCodePageOf(65001), 65001);
    for (const int known : {949, 1252, 1251, 932, 936, 950, 10000, 10001, 65001, 1361})
        EXPECT_TRUE(IsKnownCodePage(known)) << known;
    // 0 is the answer for charsets without a code page, so it must not count as known. 77777 is
    // unknown too, although DecodeCodePage still reads it as 1252.
    for (const int unknown : {0, -1, 77777, 65536}) EXPECT_FALSE(IsKnownCodePage(unknown)) << unknown;
}

}  // namespace
}  // namespace halvio
