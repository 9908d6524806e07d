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

// ---- tables

// The document's structure: paragraphs joined by '|', a table as [cells of a row joined by " ; ",
// rows by " / "], recursively.
QString Shape(QTextFrame::iterator it) {
    QStringList parts;
    for (; !it.atEnd(); ++it) {
        if (const auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            QStringList rows;
            for (int r = 0; r < table->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columns(); ++c) cells << Shape(table->cellAt(r, c).begin());
                rows << cells.join(" ; ");
            }
            parts << "[" + rows.join(" / ") + "]";
        } else if (it.currentFrame()) {
            parts << Shape(it.currentFrame()->begin());
        } else {
            parts << it.currentBlock().text();
        }
    }
    return parts.join('|');
}
QString Shape(const QTextDocument& doc) { return Shape(doc.rootFrame()->begin()); }

QTextTable* FirstTable(const QTextDocument& doc) {
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) return table;
    return nullptr;
}

const QByteArray kBorders =
    R"(\clbrdrt\brdrs\brdrw10 \clbrdrl\brdrs\brdrw10 \clbrdrb\brdrs\brdrw10 \clbrdrr\brdrs\brdrw10 )";
const QByteArray kRowDef = R"(\trowd \irow0\ts11\trgaph108\trleft-108\trftsWidth1)" + kBorders +
                           R"(\cltxlrtb\clftsWidth3\clwWidth2988 \cellx2880)" + kBorders + R"(\cellx5760)";

// Rows as a word processor writes them: the definition before each row and again in a group with
// its \row, every paragraph of a cell with \intbl, a cell of two paragraphs.
const QByteArray kFlatTable =
    R"(\pard\plain before\par )" + kRowDef +
    R"(\pard\plain \ltrpar\ql\intbl {\b a1 first\par a1 \u54620?\cell }\pard\intbl {b1\cell })"
    R"(\pard\plain\intbl {)" +
    kRowDef + R"(\row }\trowd\irow1)" + kBorders + R"(\cellx2880)" + kBorders +
    R"(\cellx5760\pard\plain\intbl a2\cell b2\cell\pard\plain\intbl {\trowd\cellx2880\cellx5760\row })"
    R"(\pard\plain after\par)";
const QString kFlatShape = "before|[a1 first|a1 한 ; b1 / a2 ; b2]|after";

// A table in a cell: its paragraphs at \itap2 end with \nestcell, its rows with \nestrow after
// their definition in \nesttableprops, with a paragraph for readers that know no nesting.
const QByteArray kNestedTable =
    R"(\trowd\trgaph108\cellx4000\cellx8000\pard\intbl outer a\par)"
    R"(\pard\intbl\itap2 n1\nestcell n2\nestcell)"
    R"(\pard\intbl\itap2 {\*\nesttableprops\trowd\trgaph54\cellx1500\cellx3000\nestrow}{\nonesttables\par})"
    R"(\pard\intbl\itap2 n3\nestcell n4\nestcell)"
    R"(\pard\intbl\itap2 {\*\nesttableprops\trowd\trgaph54\cellx1500\cellx3000\nestrow}{\nonesttables\par})"
    R"(\pard\intbl\itap1 outer a end\cell outer b\cell)"
    R"(\pard\intbl{\trowd\trgaph108\cellx4000\cellx8000\row})"
    R"(\pard after\par)";
const QString kNestedShape = "|[outer a|[n1 ; n2 / n3 ; n4]|outer a end ; outer b]|after";

TEST(RtfTables, RowsAndCellsBecomeATable) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf(kFlatTable), doc));
    EXPECT_EQ(Shape(doc), kFlatShape);
    const QTextTable* table = FirstTable(doc);
    ASSERT_NE(table, nullptr);
    const QTextTableFormat f = table->format();
    ASSERT_EQ(f.columnWidthConstraints().size(), 2);
    EXPECT_DOUBLE_EQ(f.columnWidthConstraints()[0].rawValue(), 192.0);  // 2880 twips
    EXPECT_DOUBLE_EQ(f.columnWidthConstraints()[1].rawValue(), 192.0);
    EXPECT_DOUBLE_EQ(f.cellPadding(), 7.2);
    EXPECT_GT(f.border(), 0);
    EXPECT_EQ(FormatOf(doc, "a1 first").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(doc, "b1").fontWeight(), QFont::Normal);
}

TEST(RtfTables, NestedTableIsATableInTheCell) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf(kNestedTable), doc));
    EXPECT_EQ(Shape(doc), kNestedShape);
    const QTextTable* outer = FirstTable(doc);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->format().columnWidthConstraints().isEmpty() ||
                outer->format().columnWidthConstraints()[0].rawValue() == 4000 / 15.0);
    QTextCursor inner(&doc);
    inner.setPosition(doc.find("n1").position());
    ASSERT_NE(inner.currentTable(), outer);
    EXPECT_DOUBLE_EQ(inner.currentTable()->format().columnWidthConstraints()[1].rawValue(), 100.0);
    EXPECT_EQ(outer->format().border(), 0);  // no cell borders given
}

struct TableCase {
    const char* name;
    QByteArray body;
    QString shape;
    friend void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
};

class RtfTableForms : public ::testing::TestWithParam<TableCase> {};

TEST_P(RtfTableForms, Structure) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf(GetParam().body), doc));
    EXPECT_EQ(Shape(doc), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RtfTableForms,
    ::testing::Values(
        TableCase{"paragraph_then_table", R"(x\par\trowd\cellx100\intbl a\cell\row)", "x|[a]|"},
        TableCase{"empty_cells", R"(\trowd\cellx100\cellx200\cellx300\intbl\cell b\cell\cell\row)",
                  "|[ ; b ; ]|"},
        TableCase{"cell_ends_with_empty_paragraph", R"(\trowd\cellx100\intbl a\par\cell\row)", "|[a|]|"},
        TableCase{"two_tables_apart",
                  R"(\trowd\cellx100\intbl a\cell\row\pard mid\par\trowd\cellx100\intbl b\cell\row)",
                  "|[a]|mid|[b]|"},
        TableCase{"rows_of_other_lengths",
                  R"(\trowd\cellx100\intbl a\cell\row\trowd\intbl b\cell c\cell\row)", "|[a ;  / b ; c]|"},
        TableCase{
            "nested_table_in_a_later_cell",
            R"(\trowd\cellx100\cellx200\intbl a\cell\pard\intbl\itap2 b\nestcell\nestrow\pard\intbl\cell\row)",
            "|[a ; |[b]|]|"},
        TableCase{"row_without_cells", R"(\trowd\cellx100\intbl a\cell\row\intbl\row\intbl b\cell\row)",
                  "|[a / b]|"},
        TableCase{"unclosed_table", R"(\trowd\cellx100\intbl a\cell b)", "|[a ; b]|"},
        TableCase{"nested_row_without_table", R"(a\nestrow b)", "a|b"},
        TableCase{"deep_itap_keeps_a_bound", R"(\intbl\itap99 deep\nestcell)", "|[|[|[|[|[deep]|]|]|]|]|"},
        TableCase{"cells_beyond_the_bound_are_tabs",
                  "\\trowd\\intbl " + QByteArray("x\\cell ").repeated(70) + "\\row",
                  "|[" + QStringList(63, "x").join(" ; ") + " ; " + QString("x\tx\tx\tx\tx\tx\tx\t") + "]|"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A text box holds only what it can show: the cut may fall in a table.
TEST(RtfTables, LimitsCutInsideATable) {
    QTextDocument doc;
    TextLimits limits;
    limits.maxChars = 12;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf(kNestedTable), doc, limits));
    EXPECT_LE(doc.characterCount() - 1, 12);
    EXPECT_TRUE(Shape(doc).contains("outer a")) << Shape(doc).toStdString();
}

// Tables are written as rows a word processor reads with the same cells, and read back the same.
TEST(RtfTableWriting, TablesRoundTrip) {
    InstallKoreanFontSubstitutions();
    // Two tables with only an empty paragraph between them stay two.
    const QByteArray adjacent = R"(\trowd\cellx100\intbl\itap2 x\nestcell\nestrow\pard\intbl\par)"
                                R"(\pard\intbl\itap2 y\nestcell\nestrow\pard\intbl\cell\row)";
    for (const auto& [rtf, shape] : {std::pair{kFlatTable, kFlatShape}, std::pair{kNestedTable, kNestedShape},
                                     std::pair{adjacent, QString("|[|[x]||[y]|]|")}}) {
        QTextDocument doc;
        ASSERT_TRUE(ReadRtf(test::RichEditRtf(rtf), doc));
        for (const RtfText form : {RtfText::Cp949, RtfText::Unicode}) {
            const QByteArray written = WriteRtf(doc, form);
            QTextDocument back;
            ASSERT_TRUE(ReadRtf(written, back));
            EXPECT_EQ(Shape(back), shape) << written.toStdString();
            EXPECT_EQ(WriteRtf(back, form), written);
            EXPECT_EQ(FormatOf(back, "a1 first").fontWeight(), FormatOf(doc, "a1 first").fontWeight());
        }
    }
}

// The form of what is written: rows with their definitions and cell marks; nested rows in the
// form word processors write them.
TEST(RtfTableWriting, FormOfTheRows) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf(kNestedTable), doc));
    const QByteArray rtf = WriteRtf(doc);
    EXPECT_EQ(rtf.count("\\row"), 1) << rtf.toStdString();
    EXPECT_EQ(rtf.count("\\cell\r\n"), 2);
    EXPECT_EQ(rtf.count("\\nestcell"), 4);
    EXPECT_EQ(rtf.count("\\nestrow"), 2);
    EXPECT_EQ(
        rtf.count(R"({\*\nesttableprops\trowd\trgaph54\cellx1500\cellx3000\nestrow}{\nonesttables\par})"), 2);
    EXPECT_TRUE(rtf.contains(R"(\trowd\trgaph108\cellx4000\cellx8000)")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(R"(\pard\intbl\itap2 n1\nestcell)")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(R"(\pard\intbl outer a end\cell)")) << rtf.toStdString();
    // No empty paragraph for the one the document keeps before the table.
    EXPECT_FALSE(rtf.contains(R"(\pard\par)")) << rtf.toStdString();

    // A table made in the editor, without column widths: they share the page.
    QTextDocument made;
    QTextCursor c(&made);
    c.insertText("x");
    QTextTableFormat bordered;
    bordered.setBorder(1);
    QTextTable* table = c.insertTable(1, 3, bordered);
    table->cellAt(0, 2).firstCursorPosition().insertText("z");
    const QByteArray three = WriteRtf(made);
    EXPECT_TRUE(three.contains(R"(\cellx3120)") && three.contains(R"(\cellx6240)") &&
                three.contains(R"(\cellx9360)"))
        << three.toStdString();
    EXPECT_EQ(three.count("\\clbrdrt\\brdrs"), 3);
}

// An outside reader finds the same rows and cells.
TEST(RtfTableWriting, IndependentReaderSeesTheTable) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(test::RichEditRtf(kFlatTable), doc));
    const std::optional<QString> html = test::IndependentReaderHtml(WriteRtf(doc, RtfText::Unicode));
    if (!html) GTEST_SKIP() << "unrtf is not installed";
    QTextDocument seen;
    seen.setHtml(*html);
    const QTextTable* table = FirstTable(seen);
    ASSERT_NE(table, nullptr) << html->toStdString();
    // It keeps the paragraphs after a table in rows of their own, so only the first two count.
    ASSERT_GE(table->rows(), 2);
    ASSERT_EQ(table->columns(), 2);
    const auto text = [&](int r, int c) {
        QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
        cell.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cell.selectedText().simplified();
    };
    EXPECT_EQ(text(0, 0), QString("a1 first a1 한"));
    EXPECT_EQ(text(0, 1), QString("b1"));
    EXPECT_EQ(text(1, 0), QString("a2"));
    EXPECT_EQ(text(1, 1), QString("b2"));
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
