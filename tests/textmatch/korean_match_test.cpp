/*
 * Checks Korean search from typed query to the characters found. Each table row goes through
 * FoldForSearch and CSearchQuery::Find, and Found turns the match, which counts folded units, back
 * into a piece of the original text. The tests after the table fix what that relies on: the map
 * from folded units to source positions, the start offset and the separator between joined texts.
 */
#include "player/textmatch/korean_match.h"

#include <gtest/gtest.h>

namespace halvio {
namespace {

// The part of text a query finds first, as text's own characters; empty when nothing matches.
QString Found(const QString& query, const QString& text) {
    std::vector<qsizetype> source;
    const QString folded = FoldForSearch(text, &source);
    const CSearchQuery::Match m = CSearchQuery(query).Find(folded);
    if (!m) return QString();
    const qsizetype start = source[size_t(m.start)];
    const qsizetype endUnit = m.start + m.length;
    // The end is where the next folded unit starts, so a syllable spelt as several jamo is taken
    // whole. With kNfd after "우리 ", the match is units 2 to 4, source[2] is 3 and source[5] is 10:
    // seven characters. Folding drops spacing, so for 닭 in "달걀 두 개" the next unit starts at 3 and
    // the loop brings the end back to 2.
    qsizetype end = endUnit < qsizetype(source.size()) ? source[size_t(endUnit)] : text.size();
    // A match that ends inside spacing ends at its last character.
    while (end > start && text[end - 1].isSpace()) --end;
    return text.mid(start, end - start);
}

struct Case {
    const char* what;
    QString query;
    QString text;
    QString found;  // empty: no match
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Case's namespace;
// failures then show the row's description.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Matching : public ::testing::TestWithParam<Case> {};

TEST_P(Matching, FindsWhatAStudentMeant) {
    const Case& c = GetParam();
    // QString compares null and empty as equal, so rows without a match need no branch of their
    // own.
    EXPECT_EQ(Found(c.query, c.text), c.found) << c.what;
}

const QString kNfd = QString::fromUtf16(u"\u1110\u1162\u110B\u1163\u11BC\u1100\u1168");  // 태양계, decomposed
const QString kHalfwidth = QString::fromUtf16(u"\uFFBC\uFFB7");                          // ﾻﾤ: ㅌㅇ

// Only the query's last syllable is matched loosely, as if still being typed: 고 may grow into 과,
// and the last consonant of 닭 may open the next syllable, giving 달걀. 태야계 fails because its
// unfinished syllable is not the last. Expected values keep the text's own case, width and inner
// spacing.
INSTANTIATE_TEST_SUITE_P(
    Table, Matching,
    ::testing::Values(
        Case{"composed query, decomposed text", "태양계", "우리 " + kNfd + "의 행성", kNfd},
        Case{"decomposed query, composed text", kNfd, "우리 태양계의 행성", "태양계"},
        Case{"compatibility jamo in the text", "ㅌ", "자음 ᄐ 하나", "ᄐ"},
        Case{"half-width jamo query", kHalfwidth, "태양계", "태양"},
        Case{"initials only", "ㅌㅇㄱ", "우리 태양계의 행성", "태양계"},
        Case{"initials of a long word", "ㄱㅎㅅ", "잎의 광합성 과정", "광합성"},
        Case{"initials mixed with syllables", "태ㅇㄱ", "우리 태양계의 행성", "태양계"},
        Case{"syllable after initials", "ㅌ양계", "우리 태양계의 행성", "태양계"},
        Case{"initials must follow in order", "ㅇㅌㄱ", "우리 태양계의 행성", ""},
        Case{"an initial matches only the initial", "ㅇ", "각", ""},
        Case{"last syllable without its final", "태야", "우리 태양계의 행성", "태양"},
        Case{"last vowel still growing", "고", "과학 시간", "과"},
        Case{"last final moved on to the next syllable", "아릅", "아름다운 아르바이트", "아르바"},
        Case{"last compound final split", "닭", "달걀 두 개", "달걀"},
        Case{"last final still growing", "달", "닭고기", "닭"},
        Case{"a syllable before the last is whole", "태야계", "태양계", ""},
        Case{"a complete last syllable does not widen", "태양", "태야 태양", "태양"},
        Case{"wrong vowel", "태요", "태양계", ""},
        Case{"Latin case", "photosynthesis", "PhotoSynthesis 과정", "PhotoSynthesis"},
        Case{"Latin case, query in capitals", "DNA", "dna 복제", "dna"},
        Case{"full-width Latin", "abc", "ＡＢＣ 문자", "ＡＢＣ"},
        Case{"spaces in the query match no spacing", "태양 계", "태양계", "태양계"},
        Case{"spaces in the query match more spacing", "태양 계", "태양 \t\n  계", "태양 \t\n  계"},
        Case{"no spaces in the query match spacing", "태양계", "태양 계", "태양 계"},
        Case{"nothing matches", "목성", "우리 태양계의 행성", ""},
        Case{"only spaces find nothing", "   ", "태양 계", ""},
        Case{"query longer than the text", "태양계의 행성들", "태양계", ""}));

TEST(Folding, KeepsEachUnitsSourceCharacter) {
    std::vector<qsizetype> source;
    const QString folded = FoldForSearch(QStringLiteral("A ") + kNfd, &source);
    EXPECT_EQ(folded, QStringLiteral("a태양계"));
    // The space at 1 is dropped. The syllables take two, three and two jamo, so they start at 2, 4
    // and 7, and each unit points to its first jamo.
    EXPECT_EQ(source, (std::vector<qsizetype>{0, 2, 4, 7}));
}

TEST(Finding, StartsWhereAsked) {
    const QString folded = FoldForSearch(QStringLiteral("태양계 태양 태양"));
    const CSearchQuery query(QStringLiteral("ㅌㅇ"));
    EXPECT_EQ(query.Find(folded).start, 0);
    // Offsets count folded units, here 태양계태양태양: the second 태양 is at 3, though at 4 in the text.
    // From 6 only 양 is left, so nothing matches.
    EXPECT_EQ(query.Find(folded, 1).start, 3);
    EXPECT_EQ(query.Find(folded, 6).start, -1);
    EXPECT_TRUE(CSearchQuery(QStringLiteral(" ")).isEmpty());
}

TEST(Finding, NeverCrossesAnUnmatchableSeparator) {
    // The index joins its texts with a noncharacter: nothing a query holds matches it.
    const QString folded = QStringLiteral("태") + QChar(0xFFFF) + QStringLiteral("양");
    // Both queries match 태양 in the table above, so it is the separator alone that stops them here.
    EXPECT_FALSE(CSearchQuery(QStringLiteral("ㅌㅇ")).Find(folded));
    EXPECT_FALSE(CSearchQuery(QStringLiteral("태야")).Find(folded));
}

}  // namespace
}  // namespace halvio
