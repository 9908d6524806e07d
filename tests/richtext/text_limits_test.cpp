// Text held to its box: overlong runs get the lines wrapping anywhere gives them, up front, and
// text past what the box can show is left out.
#include "player/richtext/text_limits.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTextDocument>

#include "player/richtext/korean_fonts.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/text_box_renderer.h"
#include "richtext_test_util.h"

namespace halvio {
namespace {

using test::RichEditRtf;

constexpr int kWidth = 300, kHeight = 200;

QImage RenderBox(const QByteArray& rtf, const TextLimits& limits) {
    QTextDocument doc;
    LayOutForTextBox(doc, kWidth);
    ReadRtf(rtf, doc, limits);
    return RenderTextBox(doc, kWidth, kHeight);
}

QString Text(const QByteArray& rtf, const TextLimits& limits) {
    QTextDocument doc;
    LayOutForTextBox(doc, kWidth);
    ReadRtf(rtf, doc, limits);
    return doc.toRawText();
}

struct LongRunCase {
    const char* name;
    QByteArray body;
};

class LongRuns : public ::testing::TestWithParam<LongRunCase> {
protected:
    static void SetUpTestSuite() { InstallKoreanFontSubstitutions(); }
};

// Runs a few times the box's width in characters: short enough for the layout to break them
// itself in little time, so the picture without limits is the one to match.
TEST_P(LongRuns, AreBrokenWhereWrappingAnywhereBreaksThem) {
    const QByteArray rtf = RichEditRtf(GetParam().body);
    const TextLimits limits = TextLimitsForBox(kWidth, kHeight);
    const QImage unlimited = RenderBox(rtf, {});
    const QImage limited = RenderBox(rtf, limits);
    ASSERT_FALSE(test::InkBox(unlimited).isNull());
    EXPECT_EQ(limited, unlimited);
    // The lines were broken up front, not by the layout.
    EXPECT_TRUE(Text(rtf, limits).contains(QChar(QChar::LineSeparator)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongRuns,
    ::testing::Values(
        LongRunCase{"Latin", QByteArray(1200, 'm')},
        LongRunCase{"Hangul", QByteArray(R"(\'c7\'d1)").repeated(700)},
        LongRunCase{"AfterWords", "two words " + QByteArray(1200, 'w') + " and after"},
        LongRunCase{"FormatsChangeInside", QByteArray(R"({\b ab}{\i cd}\fs28 ef\fs20 )").repeated(200)},
        LongRunCase{"Centred", R"(\qc\fs28 )" + QByteArray(900, 'x')},
        LongRunCase{"IndentedAfterSpaces", R"(\li300\ri150\fi600    )" + QByteArray(1500, 'k')}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextLimits, NormalTextIsLeftAsItIs) {
    InstallKoreanFontSubstitutions();
    const QByteArray rtf =
        RichEditRtf(QByteArray(R"(\'c7\'d1\'b1\'db\'be\'ee {\b bold} words, )").repeated(300) + R"(\par )" +
                    QByteArray(kWidth, 'n'));
    const TextLimits limits = TextLimitsForBox(kWidth, kHeight);
    EXPECT_EQ(Text(rtf, limits), Text(rtf, {}));
    EXPECT_EQ(RenderBox(rtf, limits), RenderBox(rtf, {}));
}

TEST(TextLimits, TextPastWhatTheBoxCanShowIsLeftOut) {
    const TextLimits box = TextLimitsForBox(kWidth, kHeight);
    // Two pixels a character, four a line.
    EXPECT_EQ(box.maxChars, (kWidth / 2 + 1) * (kHeight / 4 + 1));
    EXPECT_EQ(box.maxRun, kWidth);
    EXPECT_EQ(TextLimitsForBox(1 << 30, 1 << 30).maxChars, kMaxTextBoxChars);
    EXPECT_GT(TextLimitsForBox(0, 0).maxChars, 0);

    QTextDocument doc;
    ReadRtf(RichEditRtf(R"(first\par second paragraph\par third)"), doc, {12, 0});
    EXPECT_EQ(doc.toPlainText(), "first\nsecond");
    // A character outside the basic plane is not cut in half.
    QTextDocument wide;
    ReadRtf(RichEditRtf(R"(abc\u-10179?\u-8704?def)"), wide, {4, 0});
    EXPECT_EQ(wide.toPlainText(), "abc");
    ReadRtf(RichEditRtf(R"(abc\u-10179?\u-8704?def)"), wide, {5, 0});
    EXPECT_EQ(wide.toPlainText(), QString::fromUtf8("abc\U0001F600"));
    // Plain text is held the same way.
    QTextDocument plain;
    EXPECT_FALSE(ReadRtf("plain text that goes on", plain, {10, 0}));
    EXPECT_EQ(plain.toPlainText(), "plain text");
}

// Sanitizer builds run several times slower; the faults cost ten times the bounds.
int SlowFactor() {
#if defined(__SANITIZE_ADDRESS__)
    return 4;
#else
    return 1;
#endif
}

TEST(TextLimits, AMillionCharacterWordTakesLittleTime) {
    InstallKoreanFontSubstitutions();
    const QByteArray rtf = RichEditRtf(QByteArray(1'000'000, 'a'));
    QElapsedTimer timer;
    timer.start();
    const QImage picture = RenderBox(rtf, TextLimitsForBox(kWidth, kHeight));
    // Unlimited, the layout takes over a minute.
    EXPECT_LT(timer.elapsed(), 2000 * SlowFactor());
    // The box is full: the visible lines are those of any word long enough to fill it.
    EXPECT_EQ(picture, RenderBox(RichEditRtf(QByteArray(8000, 'a')), {}));
}

TEST(TextLimits, ReadingStopsWhereTheBoxIsFull) {
    // A million empty paragraphs, each costing the reader some microseconds: only those the box
    // can hold are read.
    QTextDocument doc;
    LayOutForTextBox(doc, kWidth);
    QElapsedTimer timer;
    timer.start();
    ReadRtf(RichEditRtf(QByteArray("\\par ").repeated(1'000'000)), doc, TextLimitsForBox(kWidth, kHeight));
    EXPECT_LT(timer.elapsed(), 2000 * SlowFactor());
    EXPECT_LE(doc.characterCount(), TextLimitsForBox(kWidth, kHeight).maxChars + 1);
    EXPECT_GT(doc.blockCount(), 1000);
}

}  // namespace
}  // namespace halvio
