/*
 * Feeds pieces of server answers to UpdateAnswerParser and compares the fields it has read, then
 * checks the text that BuildUpdateRequest makes. A table drives the main test: the pieces go
 * through Feed in order, Finish follows when the connection is said to have closed, and answer()
 * and Settled() are compared with the row. Finish matters because a last field without ';' is
 * taken only then. Further tests cover which answers count, input byte by byte and the size
 * limits.
 */
#include "update/update_answer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "update/update_request.h"

namespace halvio {
namespace {

struct AnswerCase {
    const char* name;
    QList<QByteArray> pieces;
    bool closed;  // the server closed the connection after the pieces
    // Expected values; 0, or an empty P, stands for a field that was not read.
    int V, R, Z;
    const char* P;
    // True in each closed row, and in the open one where all four fields ended with ';'.
    bool settled;
};

// googletest finds this by the type's namespace, so it must stay beside AnswerCase. Failures then
// show the row's name instead of raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AnswerParsing : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerParsing, ReadsOnlyCompleteFields) {
    const AnswerCase& c = GetParam();
    UpdateAnswerParser parser;
    for (const QByteArray& piece : c.pieces) ASSERT_TRUE(parser.Feed(piece));
    // Without this call the parser must treat the last field as possibly unfinished.
    if (c.closed) parser.Finish();
    EXPECT_EQ(parser.answer().V, c.V);
    EXPECT_EQ(parser.answer().R, c.R);
    EXPECT_EQ(parser.answer().Z, c.Z);
    EXPECT_EQ(parser.answer().P, QString::fromUtf8(c.P));
    EXPECT_EQ(parser.Settled(), c.settled);
}

// The header carries its own R=99 and Z=99, so a parser that read fields before the first "V="
// would give 99.
const QByteArray kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=x\r\nX-R: R=99;Z=99\r\n\r\n";

// Numbers are read as far as they go: "+20abc" gives 20, and a value too large for int gives
// 2147483647. Without any "V=" the fields are still read once the connection has closed. The row
// names become parts of test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerParsing,
    ::testing::Values(
        AnswerCase{"Whole", {"V=3;R=23;Z=20;P=http://h/u/"}, true, 3, 23, 20, "http://h/u/", true},
        AnswerCase{"SameVersion", {"V=3;R=23;Z=19;P=x/"}, true, 3, 23, 19, "x/", true},
        AnswerCase{"OtherProtocol", {"V=2;R=23;Z=30;"}, true, 2, 23, 30, "", true},
        // The last field waits for ';' or the end: a piece ending inside "Z=20" must not read Z=2.
        AnswerCase{"PieceEndsInsideZ", {"V=3;R=23;Z=2"}, false, 3, 23, 0, "", false},
        AnswerCase{"TwoPiecesSplitInsideZ", {"V=3;R=23;Z=2", "0;P=p/"}, true, 3, 23, 20, "p/", true},
        AnswerCase{"FirstPieceWithoutZ", {"V=3;R=23;"}, false, 3, 23, 0, "", false},
        AnswerCase{"AllFieldsTerminated", {"V=3;R=23;Z=21;P=p/;"}, false, 3, 23, 21, "p/", true},
        // Headers (with their own ';' and look-alike fields) before the first "V=" are ignored.
        AnswerCase{"HttpHeadBefore", {kHead + "V=3;R=23;Z=20;P=q/\r\n"}, true, 3, 23, 20, "q/", true},
        AnswerCase{"VSplitFromEquals", {"junk V", "=3;R=23;Z=20;P=s/"}, true, 3, 23, 20, "s/", true},
        AnswerCase{"LaterFieldReplaces", {"V=3;R=23;Z=20;Z=25;P=a/;P=b/"}, true, 3, 23, 25, "b/", true},
        // A field counts only when it starts with its name; other names are ignored.
        AnswerCase{"NamesMustLead", {"V=3; R=24;R=23;XZ=40;Q=1;Z=20"}, true, 3, 23, 20, "", true},
        AnswerCase{"NumberLikeScanf", {"V=3x;R= 23;Z=+20abc;P="}, true, 3, 23, 20, "", true},
        AnswerCase{"PrefixStopsAtSpace",
                   {"V=3;R=23;Z=20;P=  http://h/a b\r\n"},
                   true,
                   3,
                   23,
                   20,
                   "http://h/a",
                   true},
        AnswerCase{"NoVAtAll", {"R=23;Z=20"}, true, 0, 23, 20, "", true},
        AnswerCase{"Empty", {}, true, 0, 0, 0, "", true},
        AnswerCase{"HugeNumberClamped", {"V=3;R=23;Z=99999999999999;"}, false, 3, 23, 2147483647, "", false}),
    [](const ::testing::TestParamInfo<AnswerCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(AnswerParsing, CountsOnlyProtocolThreeRevisionTwentyThree) {
    const struct {
        int V, R;
        bool counts;
    } cases[] = {{3, 23, true}, {2, 23, false}, {3, 22, false}, {0, 0, false}};
    // Each of the two numbers is wrong once while the other is right, so a check of only one of
    // them would fail. The row 0, 0 is what an empty answer gives.
    for (const auto& c : cases) {
        UpdateAnswer a;
        a.V = c.V;
        a.R = c.R;
        EXPECT_EQ(a.Counts(), c.counts) << c.V << " " << c.R;
    }
}

TEST(AnswerParsing, ByteByByteGivesTheSameAsWhole) {
    const QByteArray text = kHead + "V=3;R=23;Z=22;P=http://h/pkg/";
    UpdateAnswerParser parser;
    for (char c : text) {
        // The view points at the loop variable, so its byte can be relied on only during this
        // call.
        ASSERT_TRUE(parser.Feed(QByteArrayView(&c, 1)));
        // Never a partial number on the way.
        EXPECT_TRUE(parser.answer().Z == 0 || parser.answer().Z == 22);
    }
    // P has no closing ';', so the parser must still wait, although the whole text has been fed.
    EXPECT_FALSE(parser.Settled());
    parser.Finish();
    EXPECT_EQ(parser.answer().Z, 22);
    EXPECT_EQ(parser.answer().P, QStringLiteral("http://h/pkg/"));
}

TEST(AnswerParsing, RefusesOversizeAnswerAndOversizePrefix) {
    UpdateAnswerParser parser;
    EXPECT_TRUE(parser.Feed("V=3;R=23;"));
    // The limit is on the total: 9 bytes are already in, so these kMaxAnswerBytes more go over it.
    EXPECT_FALSE(parser.Feed(QByteArray(UpdateAnswerParser::kMaxAnswerBytes, 'x')));
    EXPECT_TRUE(parser.overflowed());
    // After an overflow even a short piece is refused, and its Z does not reach the answer.
    EXPECT_FALSE(parser.Feed("Z=20;"));
    EXPECT_EQ(parser.answer().Z, 0);

    UpdateAnswerParser atLimit;
    // "V=3;R=23;" is 9 bytes, so this piece is exactly kMaxAnswerBytes long and must still be
    // accepted.
    EXPECT_TRUE(atLimit.Feed(QByteArray(UpdateAnswerParser::kMaxAnswerBytes - 9, ' ') + "V=3;R=23;"));
    EXPECT_FALSE(atLimit.overflowed());

    UpdateAnswerParser longPrefix;
    const QByteArray ok(UpdateAnswerParser::kMaxPrefixBytes, 'p');
    // The first prefix is exactly at its limit and is kept. The second is one byte longer and is
    // dropped, where a shorter one would have replaced the first.
    longPrefix.Feed("V=3;R=23;Z=20;P=" + ok + ";P=" + ok + "q");
    longPrefix.Finish();
    EXPECT_EQ(longPrefix.answer().P, QString::fromLatin1(ok));
}

TEST(UpdateRequest, IsOneLineAndAnEmptyLine) {
    // The path is given without its leading slash, which the builder adds. The empty line ends an
    // HTTP request, so the server need not wait for more.
    EXPECT_EQ(BuildUpdateRequest(QStringLiteral("qlv/servlet/Qlv"), QStringLiteral("HV")),
              QByteArray("GET /qlv/servlet/Qlv?V=3&R=23&L=HV HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(BuildUpdateRequest(QStringLiteral("a/b"), QStringLiteral("XY")),
              QByteArray("GET /a/b?V=3&R=23&L=XY HTTP/1.0\r\n\r\n"));
}

}  // namespace
}  // namespace halvio
