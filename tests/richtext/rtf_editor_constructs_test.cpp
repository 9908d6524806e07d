// RTF as word processors write it, in small fixtures made after their output: associated
// character properties for East Asian text, tables, code pages and hyperlink fields.

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <ostream>
#include <string>

#include "player/richtext/korean_fonts.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"
#include "richtext_test_util.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::BlockTexts;
using test::FamilyOf;
using test::FormatOf;

// ---- associated character properties

struct Look {
    QString family;
    double points;
    bool bold;
    bool italic = false;
    bool underline = false;
};

void ExpectLook(const QTextDocument& doc, const QString& text, const Look& look) {
    const QTextCharFormat f = FormatOf(doc, text);
    EXPECT_EQ(FamilyOf(f), look.family) << text.toStdString();
    EXPECT_DOUBLE_EQ(f.fontPointSize(), look.points) << text.toStdString();
    EXPECT_EQ(f.fontWeight() > QFont::Medium, look.bold) << text.toStdString();
    EXPECT_EQ(f.fontItalic(), look.italic) << text.toStdString();
    EXPECT_EQ(f.fontUnderline(), look.underline) << text.toStdString();
}

struct AssociatedCase {
    const char* name;
    QByteArray body;
    Look korean;  // of "제목"
    Look latin;   // of "Intro"
    friend void PrintTo(const AssociatedCase& c, std::ostream* os) { *os << c.name; }
};

class RtfAssociatedProperties : public ::testing::TestWithParam<AssociatedCase> {
protected:
    void SetUp() override { InstallKoreanFontSubstitutions(); }
};

// Fonts: 0 Latin, 1 Korean, 2 a second Korean face.
const QByteArray kEditorFonts =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;})"
    R"({\f1\fnil\fprq2\fcharset129 \'b1\'bc\'b8\'b2;}{\f2\fnil\fprq2\fcharset129 \'b5\'b8\'bf\'f2;}})";

// "Intro 한국어 제목" as \uN with '?' fallbacks, as both editors write text outside their code page.
const QByteArray kHeading = R"(Intro \u54620\'3f\u44397\'3f\u50612\'3f \u51228\'3f\u47785\'3f)";

TEST_P(RtfAssociatedProperties, EastAsianTextKeepsItsFormat) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(kEditorFonts + R"(\pard\plain\ltrpar )" + GetParam().body + "\\par}", doc));
    EXPECT_EQ(BlockTexts(doc), "Intro 한국어 제목");
    ExpectLook(doc, "제목", GetParam().korean);
    ExpectLook(doc, "한국어 제", GetParam().korean);  // the space between the words too
    ExpectLook(doc, "Intro", GetParam().latin);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, RtfAssociatedProperties,
    ::testing::Values(
        // Bold, size and face of Asian text on their own: associated properties after \dbch, the
        // Latin ones after \loch; the complex-script ones (after \rtlch) are for neither.
        AssociatedCase{"separate_asian_format",
                       R"({\rtlch\af0\afs24\ab0 \ltrch\dbch\af1\ab\afs32\loch\f0\fs24 )" + kHeading + "}",
                       {"굴림", 16, true},
                       {"Liberation Serif", 12, false}},
        AssociatedCase{"asian_italic_and_underline",
                       R"({\dbch\af2\ai\aul\afs28\hich\af0\loch\f0\fs20 )" + kHeading + "}",
                       {"돋움", 14, false, true, true},
                       {"Liberation Serif", 10, false}},
        AssociatedCase{"underline_off_for_asian_text",
                       R"({\ul\dbch\af1\aulnone\loch\f0 )" + kHeading + "}",
                       {"굴림", 12, false, false, false},
                       {"Liberation Serif", 12, false, false, true}},
        // Bold and size shared, the Asian face after \dbch; the \ab0 and \afs20 after \rtlch are
        // for right-to-left text and change nothing here.
        AssociatedCase{"shared_bold_and_size",
                       R"({\rtlch\fcs1 \ab0\af0\afs20 \ltrch\fcs0 \b\fs32\loch\af0\hich\af0\dbch\af1 )"
                       R"(\hich\af0\dbch\af1\loch\f0 )" +
                           kHeading + "}",
                       {"굴림", 16, true},
                       {"Liberation Serif", 16, true}},
        // Text in a \dbch run itself, the grammar's own form.
        AssociatedCase{"final_dbch_selector",
                       R"({\loch\af0\hich\af0\dbch\f1\b\fs28 )" + kHeading + "}",
                       {"굴림", 14, true},
                       {"굴림", 14, true}},
        // Groups scope them and \plain ends them.
        AssociatedCase{"scoped_by_group",
                       R"({\dbch\af1\ab\afs40}{\plain\dbch\ab\afs40\plain )" + kHeading + "}",
                       {"Liberation Serif", 12, false},
                       {"Liberation Serif", 12, false}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The bytes of a \dbch run are read in the associated font's code page.
TEST(RtfAssociatedBytes, DoubleByteRunUsesTheAssociatedFontsCodePage) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(kEditorFonts +
                            R"(\pard\plain {\loch\f0 caf\'e9 }{\loch\f0\dbch\af1\ab \'c7\'d1\'b1\'db})"
                            R"(\par})",
                        doc));
    EXPECT_EQ(BlockTexts(doc), "café 한글");
    EXPECT_EQ(FormatOf(doc, "한글").fontWeight(), QFont::Bold);
    EXPECT_EQ(FamilyOf(FormatOf(doc, "한글")), "굴림");
}

// What was read is written back with the format each character shows, and read again the same.
TEST(RtfAssociatedWriting, FormatSurvivesWritingAndReading) {
    InstallKoreanFontSubstitutions();
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(
        kEditorFonts + R"(\pard\plain {\dbch\af1\ab\afs32\loch\f0\fs24 )" + kHeading + "}\\par}", doc));
    for (const RtfText form : {RtfText::Cp949, RtfText::Unicode}) {
        QTextDocument back;
        ASSERT_TRUE(ReadRtf(WriteRtf(doc, form), back));
        EXPECT_EQ(BlockTexts(back), "Intro 한국어 제목");
        ExpectLook(back, "제목", {"굴림", 16, true});
        ExpectLook(back, "Intro", {"Liberation Serif", 12, false});
    }
}

// ---- code pages

struct CodePageCase {
    const char* name;
    QByteArray rtf;
    QString text;
    friend void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }
};

class RtfCodePages : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(RtfCodePages, Decode) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(GetParam().rtf, doc));
    EXPECT_EQ(BlockTexts(doc), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfCodePages,
    ::testing::Values(
        CodePageCase{"mac_japanese_document",
                     R"({\rtf1\mac\ansicpg10001\deff0{\fonttbl{\f0\fnil Osaka;}}\f0 \'93\'fa\'96\'7b\'82\'cc)"
                     R"(\'8e\'9a\'fd\par})",
                     "日本の字©"},
        // In a Macintosh document a Japanese character set is Mac Japanese and a Western one Mac
        // Roman (0x8E is é there, Ž in 1252).
        CodePageCase{"mac_document_character_sets",
                     R"({\rtf1\mac\deff0{\fonttbl{\f0\fnil\fcharset128 Osaka;}{\f1\fnil\fcharset0 Times;}})"
                     R"(\f0 \'93\'fa\'96\'7b\'80\f1  caf\'8e\par})",
                     "日本\\ café"},
        // A code page the font names itself is kept (0xFD is © in Mac Japanese, nothing in 932).
        CodePageCase{"mac_document_named_font_page",
                     R"({\rtf1\mac\deff0{\fonttbl{\f0\fnil\fcharset128\cpg932 Osaka;}}\f0 \'fd\par})",
                     "\uFFFD"},
        CodePageCase{"utf8_font",
                     R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\cpg65001 Arial;}{\f1\fnil Arial;}})"
                     R"(\f0 \'ed\'95\'9c\'ea\'b8\'80 \'e6\'97\'a5\f1  caf\'e9\par})",
                     "한글 日 café"},
        // The bytes of one character may be split by control words, not by text.
        CodePageCase{"utf8_split_by_control_word",
                     R"({\rtf1\ansi{\fonttbl{\f0\fnil\cpg65001 Arial;}}\f0 \'ed\lang1042\'95\'9c\'ed x\par})",
                     "한\uFFFD x"},
        CodePageCase{"utf8_document", R"({\rtf1\ansi\ansicpg65001 \'ea\'b8\'80\par})", "글"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- hyperlink fields

struct LinkCase {
    const char* name;
    QByteArray body;
    QString text;  // the field's result
    QString href;  // empty: no link
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class RtfHyperlinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RtfHyperlinks, ResultCarriesTheAddress) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf("see " + GetParam().body + " after"), doc));
    EXPECT_EQ(BlockTexts(doc), "see " + GetParam().text + " after");
    const QTextCharFormat link = FormatOf(doc, GetParam().text);
    EXPECT_EQ(link.isAnchor(), !GetParam().href.isEmpty());
    EXPECT_EQ(link.anchorHref(), GetParam().href);
    EXPECT_FALSE(FormatOf(doc, "see").isAnchor());
    EXPECT_FALSE(FormatOf(doc, "after").isAnchor());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RtfHyperlinks,
    ::testing::Values(
        // Formatting groups and a data field inside the instruction, the result in its own group.
        LinkCase{
            "nested_instruction_groups",
            R"({\field{\*\fldinst {\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid1 HYPERLINK "https://example.com/a?b=1&c=2" })"
            R"({\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid1 {\*\datafield 00d0c9ea79f9bace118c8200aa004ba90b02}}})"
            R"({\fldrslt {\rtlch\fcs1 \af0 \ltrch\fcs0 \cs15\ul\cf1\insrsid1 \u47553\'3f\u53356\'3f}}})",
            "링크", "https://example.com/a?b=1&c=2"},
        LinkCase{"plain_instruction",
                 R"({\field{\*\fldinst HYPERLINK "https://example.org/" }{\fldrslt {\ul site}}})", "site",
                 "https://example.org/"},
        LinkCase{"instruction_without_star",
                 R"({\field{\fldinst HYPERLINK "memo-time:1:02:03"}{\fldrslt 1:02:03}})", "1:02:03",
                 "memo-time:1:02:03"},
        LinkCase{"bookmark_only", R"({\field{\*\fldinst HYPERLINK \\l "_Toc123"}{\fldrslt contents}})",
                 "contents", "#_Toc123"},
        LinkCase{
            "address_and_bookmark",
            R"({\field{\*\fldinst HYPERLINK "http://x.test/doc.htm" \\l "sec 2" \\o "tip"}{\fldrslt part}})",
            "part", "http://x.test/doc.htm#sec 2"},
        LinkCase{"escaped_quote_and_backslash",
                 R"({\field{\*\fldinst HYPERLINK "C:\\\\Docs\\\\a \\"b\\".doc"}{\fldrslt file}})", "file",
                 R"(C:\Docs\a "b".doc)"},
        LinkCase{"unquoted_address_and_switches",
                 R"({\field{\*\fldinst HYPERLINK \\t "_blank" http://x.test/ \\h}{\fldrslt web}})", "web",
                 "http://x.test/"},
        LinkCase{"korean_in_address",
                 R"({\field{\*\fldinst HYPERLINK "https://ko.test/\u54620?\'b1\'db"}{\fldrslt k}})", "k",
                 "https://ko.test/한글"},
        LinkCase{"other_field_is_text", R"({\field{\*\fldinst PAGE \\* MERGEFORMAT}{\fldrslt 3}})", "3", ""},
        LinkCase{"hyperlink_without_address", R"({\field{\*\fldinst HYPERLINK }{\fldrslt none}})", "none",
                 ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Links made in the document are written as HYPERLINK fields that read back with the same text,
// formats and addresses, also by an outside reader.
TEST(RtfHyperlinkWriting, LinksRoundTrip) {
    InstallKoreanFontSubstitutions();
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain;
    plain.setFontPointSize(10);
    c.insertText("see ", plain);
    const QString addresses[] = {"https://example.com/?q=1&r={2}", "#chapter 2", R"(C:\dir\"x".doc)",
                                 "memo-time:0:01:05", "https://ko.test/한글"};
    for (const QString& href : addresses) {
        QTextCharFormat link = plain;
        link.setAnchor(true);
        link.setAnchorHref(href);
        link.setFontUnderline(true);
        c.insertText("링크", link);
        link.setFontWeight(QFont::Bold);
        c.insertText(" bold", link);  // one field over two runs
        c.insertText(" ", plain);
    }
    c.insertText("end", plain);

    for (const RtfText form : {RtfText::Cp949, RtfText::Unicode}) {
        const QByteArray rtf = WriteRtf(doc, form);
        EXPECT_EQ(rtf.count("{\\field{\\*\\fldinst HYPERLINK "), 5) << rtf.toStdString();
        EXPECT_TRUE(rtf.contains(R"(HYPERLINK \\l "chapter 2"})")) << rtf.toStdString();
        QTextDocument back;
        ASSERT_TRUE(ReadRtf(rtf, back));
        EXPECT_EQ(BlockTexts(back), BlockTexts(doc));
        QStringList found;
        for (auto it = back.begin().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                found << f.anchorHref() + "|" + it.fragment().text() + "|" +
                             QString::number(f.fontWeight() > QFont::Medium);
            else
                EXPECT_FALSE(f.fontUnderline()) << it.fragment().text().toStdString();
        }
        QStringList expected;
        for (const QString& href : addresses) expected << href + "|링크|0" << href + "| bold|1";
        EXPECT_EQ(found, expected) << rtf.toStdString();
        EXPECT_EQ(WriteRtf(back, form), rtf);
    }
    const std::optional<QString> outside = test::IndependentReaderText(WriteRtf(doc, RtfText::Unicode));
    if (!outside) GTEST_SKIP() << "unrtf is not installed";
    EXPECT_EQ(outside->simplified(), BlockTexts(doc).simplified());
}

}  // namespace
}  // namespace halvio
