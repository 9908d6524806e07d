/*
 * Checks that Korean face names, in Hangul or Latin spelling, resolve to Nanum families once the
 * substitutions are installed. Each row requests one face and looks at the font Qt really chose,
 * so the Nanum fonts must be available where the test runs.
 */
#include "player/richtext/korean_fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <ostream>
#include <string>

namespace halvio {
namespace {

struct FaceCase {
    const char* face;
    const char* family;
    friend void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.face; }
};

class KoreanFonts : public ::testing::TestWithParam<FaceCase> {};

TEST_P(KoreanFonts, FaceResolvesToNanumFamily) {
    InstallKoreanFontSubstitutions();
    InstallKoreanFontSubstitutions();  // a second call changes nothing
    QFont font;
    font.setFamilies(QStringList{QString::fromUtf8(GetParam().face)});
    // QFontInfo describes the matched font, whereas QFont::family() would just return the
    // requested name.
    EXPECT_EQ(QFontInfo(font).family(), GetParam().family);
    // U+D55C is the syllable 한, which a fallback font without Hangul would lack.
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0xD55C))) << "no Hangul glyph for " << GetParam().face;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KoreanFonts,
    ::testing::Values(FaceCase{"굴림", "NanumGothic"}, FaceCase{"Gulim", "NanumGothic"},
                      FaceCase{"돋움", "NanumGothic"}, FaceCase{"dotum", "NanumGothic"},
                      FaceCase{"바탕", "NanumMyeongjo"}, FaceCase{"Batang", "NanumMyeongjo"},
                      FaceCase{"궁서", "NanumMyeongjo"}, FaceCase{"Gungsuh", "NanumMyeongjo"},
                      FaceCase{"굴림체", "NanumGothicCoding"}, FaceCase{"GulimChe", "NanumGothicCoding"},
                      FaceCase{"바탕체", "NanumMyeongjo"}));

}  // namespace
}  // namespace halvio
