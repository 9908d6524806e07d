/*
 * Hands playlist bytes from memory to ReadAsxEntry and checks the entry that comes back. A table
 * of small playlists covers the first ref and the odd input still expected to work. A second set
 * checks the full list of refs and the two flags, and a third the size limit. Throughout, found()
 * has to agree with whether a ref was expected.
 */
#include "player/media/asx_reader.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "test_support.h"

namespace halvio {
namespace {

struct AsxCase {
    const char* name;
    QByteArray bytes;
    // Also decides what else is checked: with an empty value, found() must be false and a reason
    // must be given.
    QString href;  // empty: none expected
};

class AsxReaderTable : public ::testing::TestWithParam<AsxCase> {};

TEST_P(AsxReaderTable, FindsTheFirstEntrysRef) {
    const auto& c = GetParam();
    const AsxEntry r = ReadAsxEntry(c.bytes);
    EXPECT_EQ(r.href, c.href);
    EXPECT_EQ(r.found(), !c.href.isEmpty());
    if (!r.found()) {
        // Just that there is a reason. The size limit test compares the exact words for two
        // failures.
        EXPECT_FALSE(r.reason.isEmpty());
    }
}

// Supplies the last part of each test's name, so a failing playlist can be told from the output.
std::string CaseName(const ::testing::TestParamInfo<AsxCase>& info) { return info.param.name; }

// Has Korean letters and a space, and must come back the same from UTF-8 and from CP949 bytes.
const QString kKoreanName = QStringLiteral("강의 1.wmv");

// Several inputs are not well-formed XML and must still give the ref. In "BareAmpersandInUrl" the
// lone & is kept while &amp; is decoded, giving a=1&b=2&c=3. In the BOM case blank lines stand
// before the declaration, and the spaces around the href are dropped. The two Korean cases declare
// no encoding, so the bytes themselves have to show which one it is.
INSTANTIATE_TEST_SUITE_P(
    Files, AsxReaderTable,
    ::testing::Values(
        AsxCase{"Plain",
                "<?xml version=\"1.0\"?>\n<asx version=\"3.0\"><entry><ref href=\"http://a.example/x.wmv\"/>"
                "</entry></asx>",
                QStringLiteral("http://a.example/x.wmv")},
        AsxCase{"MixedCaseNames",
                "<ASX Version=\"3.0\"><Entry><TITLE>t</TITLE><REF HREF=\"mms://h/a.asf\" /></Entry></ASX>",
                QStringLiteral("mms://h/a.asf")},
        AsxCase{"FirstEntryFirstRef",
                "<asx><entry><ref href=\"one.wmv\"/><ref href=\"two.wmv\"/></entry>"
                "<entry><ref href=\"three.wmv\"/></entry></asx>",
                QStringLiteral("one.wmv")},
        AsxCase{"EntryWithoutRefIsSkipped",
                "<asx><entry><title>x</title></entry><entry><Ref Href=\"b.wmv\"/></entry></asx>",
                QStringLiteral("b.wmv")},
        AsxCase{"BareAmpersandInUrl",
                "<asx><entry><ref href=\"http://h/play?a=1&b=2&amp;c=3\"/></entry></asx>",
                QStringLiteral("http://h/play?a=1&b=2&c=3")},
        AsxCase{"BomAndBlankLinesBeforeDeclaration",
                "\xEF\xBB\xBF\r\n\r\n  <?xml version=\"1.0\" encoding=\"euc-kr\"?><asx><entry>"
                "<ref href=\"  lec.wmv \"/></entry></asx>",
                QStringLiteral("lec.wmv")},
        AsxCase{"Utf8KoreanName", "<asx><entry><ref href=\"" + kKoreanName.toUtf8() + "\"/></entry></asx>",
                kKoreanName},
        AsxCase{"Cp949KoreanName",
                QByteArray::fromStdString("<asx><entry><ref href=\"" + QStringToCp949(kKoreanName) +
                                          "\"/></entry></asx>"),
                kKoreanName},
        AsxCase{"UnquotedAttributeFallsBackToScan", "<asx><entry><ref href=http://h/u.wmv></entry></asx>",
                QStringLiteral("http://h/u.wmv")},
        AsxCase{"UnclosedTagsStillGiveTheRef", "<asx><entry><ref href=\"c.wmv\">", QStringLiteral("c.wmv")},
        AsxCase{"RefOutsideEntry", "<asx><ref href=\"d.wmv\"/></asx>", QStringLiteral("d.wmv")},
        AsxCase{"Empty", "", QString()}, AsxCase{"OnlyWhitespace", " \r\n\t", QString()},
        AsxCase{"NoRef", "<asx><entry><title>none</title></entry></asx>", QString()},
        AsxCase{"EmptyHref", "<asx><entry><ref href=\"\"/></entry></asx>", QString()},
        AsxCase{"NotXml", "this is not a playlist", QString()}),
    CaseName);

// The chosen entry's refs come in order, to be tried in turn; an <ENTRYREF> before any entry is
// the choice; an ASF stream saved under a playlist's name is told apart.
TEST(AsxReader, GivesTheEntrysRefsInOrderAnEntryRefAndTellsAnAsfStream) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList refs;
        bool entryRef;
        bool asf;
    };
    // The stream's 16 bytes are passed with their length because they contain zeros. Without it
    // QByteArray would stop at the first zero and keep only 10. In the entryref case the later
    // entry adds nothing to the list, and in the first case the second entry's ref stays out.
    const Case cases[] = {
        {"refs in order",
         "<asx><entry><ref href=\"mms://h/a.wmv\"/><REF HREF=\"http://h/a.wmv\"/><ref "
         "href=\"a.wmv\"/></entry>"
         "<entry><ref href=\"b.wmv\"/></entry></asx>",
         {"mms://h/a.wmv", "http://h/a.wmv", "a.wmv"},
         false,
         false},
        {"an entryref first",
         "<asx><EntryRef HREF=\"more.asx\"/><entry><ref href=\"b.wmv\"/></entry></asx>",
         {"more.asx"},
         true,
         false},
        {"an entry before an entryref",
         "<asx><entry><ref href=\"b.wmv\"/></entry><entryref href=\"more.asx\"/></asx>",
         {"b.wmv"},
         false,
         false},
        {"not XML: every ref by text",
         "<asx><entry><ref href=one.wmv><ref href=\"two.wmv\"></asx>",
         {"one.wmv", "two.wmv"},
         false,
         false},
        {"an ASF stream",
         QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) +
             QByteArray(200, '\0'),
         {},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AsxEntry e = ReadAsxEntry(c.bytes);
        EXPECT_EQ(e.refs, c.refs);
        // value(0) is an empty string for an empty list, so the stream case needs no branch of its
        // own.
        EXPECT_EQ(e.href, c.refs.value(0));
        EXPECT_EQ(e.entryRef, c.entryRef);
        EXPECT_EQ(e.asfMedia, c.asf);
        EXPECT_EQ(e.found(), !c.refs.isEmpty());
    }
}

// A playlist padded to the limit is still read; one byte more is refused. Pathological text up to
// the limit (many unclosed refs, many bare ampersands) is read too, in proportion to its size.
TEST(AsxReader, ReadsUpToTheLimitAndRefusesWhatIsLarger) {
    const QByteArray head = "<asx><entry>";
    const QByteArray tail = "<ref href=\"end.wmv\"/></entry></asx>";
    // Builds a playlist of exactly the given size: whole units while they fit, then spaces, then
    // the one good ref at the very end. With the 17-byte comment and a limit of 1048576, head and
    // tail take 47 bytes, 61678 comments fit, and 3 spaces fill the rest.
    const auto padded = [&](const QByteArray& unit, qsizetype size) {
        QByteArray body = head;
        while (body.size() + unit.size() + tail.size() <= size) body += unit;
        body += QByteArray(size - body.size() - tail.size(), ' ');
        return body + tail;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QString href;
        QString reason;  // when there is no href
    };
    // The good ref comes last, so finding it proves that the text was read to its end. The case
    // without href is 12 + 5 * 209711 = 1048567 bytes, 9 below the limit, so it is refused for its
    // content and not for its size.
    const Case cases[] = {
        {"at the limit", padded("<!-- padding -->\n", kMaxAsxBytes), "end.wmv", ""},
        {"bare ampersands", padded("a&b", kMaxAsxBytes), "end.wmv", ""},
        // Not XML, so scanned as text; no try at a "<ref" may run on to the end of the file.
        {"unclosed refs", padded("<ref ", kMaxAsxBytes), "end.wmv", ""},
        {"unclosed refs without href", head + QByteArray("<ref ").repeated(kMaxAsxBytes / 5 - 4), "",
         "not readable as XML and no <ref href> found"},
        {"one byte past", padded("<!-- padding -->\n", kMaxAsxBytes + 1), "",
         "larger than 1048576 bytes: not a playlist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the cases themselves: one built much too short would pass without testing the
        // limit.
        ASSERT_GE(c.bytes.size(), kMaxAsxBytes - 32);
        const AsxEntry r = ReadAsxEntry(c.bytes);
        EXPECT_EQ(r.href, c.href) << r.reason.toStdString();
        // Compared for the successes too, where the reason has to stay empty.
        EXPECT_EQ(r.reason, c.reason);
    }
}

}  // namespace
}  // namespace halvio
