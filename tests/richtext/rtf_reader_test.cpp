/*
 * Feeds RTF bytes, often short bodies wrapped by RichEditRtf, to ReadRtf and checks the
 * QTextDocument it fills. Text is compared through BlockTexts, which joins paragraphs with
 * newlines, and formats are looked up by the words that carry them or by paragraph index. Where
 * only text matters, tables of cases share one test body; formats, colour and font tables, nesting
 * and pictures have tests of their own. ReadRtf returning true means the input was taken as RTF,
 * even if it breaks off early; false means the bytes were loaded as plain text, so the document is
 * filled either way.
 */
#include "player/richtext/rtf_reader.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <ostream>
#include <string>

#include "player/richtext/korean_fonts.h"
#include "richtext_test_util.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::BlockAt;
using test::BlockTexts;
using test::FamilyOf;
using test::FormatOf;
using test::RichEditRtf;

class RtfReader : public ::testing::Test {
protected:
    void SetUp() override { InstallKoreanFontSubstitutions(); }
    QTextDocument doc_;
};

TEST_F(RtfReader, ReadsRichEditSample) {
    // The font name is in CP949 bytes: b1 bc b8 b2 is 굴림, and c7 d1 b1 db in the body is 한글. The
    // colour table opens with a bare semicolon, which makes entry 0 the automatic colour and \cf1
    // the red one. \fs20 counts half points and gives 10 points.
    const QByteArray rtf =
        R"({\rtf1\ansi\ansicpg949\deff0{\fonttbl{\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;}}{\colortbl ;\red255\green0\blue0;}\viewkind4\uc1\pard\cf1\lang1042\f0\fs20 \'c7\'d1\'b1\'db\par})";
    ASSERT_TRUE(ReadRtf(rtf, doc_));
    EXPECT_EQ(doc_.blockCount(), 1);
    EXPECT_EQ(BlockTexts(doc_), "한글");
    const QTextCharFormat f = FormatOf(doc_, "한글");
    EXPECT_EQ(FamilyOf(f), "굴림");
    EXPECT_DOUBLE_EQ(f.fontPointSize(), 10.0);
    EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(f.hasProperty(QTextFormat::BackgroundBrush));
}

// Two paragraphs as the control writes them: a generator group, several fonts, character
// effects, colours and paragraph properties.
TEST_F(RtfReader, ReadsFormatsOfControlOutput) {
    // One space after a control word belongs to the word and a second one is text, so \i0 followed
    // by two spaces leaves a single blank before "under". A hex escape takes no delimiter, which
    // is why the blank after 바탕 is text at once.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042{\\fonttbl{\\f0\\fnil\\fcharset129 "
        "\\'b1\\'bc\\'b8\\'b2;}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\froman\\fprq1\\fcharset129 "
        "\\'b9\\'d9\\'c5\\'c1;}}\r\n{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}\r\n"
        "{\\*\\generator Editor 1.0;}\\viewkind4\\uc1\\pard\\qc\\lang1042\\b\\f0\\fs28 "
        "\\'c1\\'a6\\'b8\\'f1\\b0\\f1\\fs20 Title\\par\r\n"
        "\\pard\\qj\\li720\\ri360\\fi-360\\sb120\\sa240\\cf1\\highlight2\\f2 \\'b9\\'d9\\'c5\\'c1 "
        "\\cf0\\highlight0\\i italic\\i0  \\ul under\\ulnone  \\strike gone\\strike0  plain\\par\r\n}";
    ASSERT_TRUE(ReadRtf(rtf, doc_));
    ASSERT_EQ(doc_.blockCount(), 2);
    EXPECT_EQ(BlockTexts(doc_), "제목Title\n바탕 italic under gone plain");

    const QTextBlockFormat title = BlockAt(doc_, 0).blockFormat();
    EXPECT_EQ(title.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(title.leftMargin(), 0);
    const QTextCharFormat heading = FormatOf(doc_, "제목");
    EXPECT_EQ(FamilyOf(heading), "굴림");
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 14.0);
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    const QTextCharFormat latin = FormatOf(doc_, "Title");
    EXPECT_EQ(FamilyOf(latin), "Arial");
    EXPECT_DOUBLE_EQ(latin.fontPointSize(), 10.0);
    EXPECT_EQ(latin.fontWeight(), QFont::Normal);

    // Twips become pixels at 96 dpi.
    const QTextBlockFormat body = BlockAt(doc_, 1).blockFormat();
    EXPECT_EQ(body.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    // A pixel is 1440 / 96 = 15 twips, so \li720 gives 48, \ri360 gives 24, \fi-360 gives a
    // hanging indent of -24, \sb120 gives 8 and \sa240 gives 16.
    EXPECT_DOUBLE_EQ(body.leftMargin(), 48.0);
    EXPECT_DOUBLE_EQ(body.rightMargin(), 24.0);
    EXPECT_DOUBLE_EQ(body.textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(body.topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(body.bottomMargin(), 16.0);

    const QTextCharFormat batang = FormatOf(doc_, "바탕");
    EXPECT_EQ(FamilyOf(batang), "바탕");
    EXPECT_EQ(batang.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(batang.background().color(), QColor(255, 255, 0));
    const QTextCharFormat italic = FormatOf(doc_, "italic");
    EXPECT_TRUE(italic.fontItalic());
    // \cf0 and \highlight0 choose the automatic colour, so the brush properties set for 바탕 have to
    // be gone, not replaced by black and white.
    EXPECT_FALSE(italic.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(italic.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_TRUE(FormatOf(doc_, "under").fontUnderline());
    EXPECT_FALSE(FormatOf(doc_, "under").fontItalic());
    EXPECT_TRUE(FormatOf(doc_, "gone").fontStrikeOut());
    const QTextCharFormat plain = FormatOf(doc_, "plain");
    EXPECT_FALSE(plain.fontUnderline() || plain.fontStrikeOut() || plain.fontItalic());
    EXPECT_EQ(FamilyOf(plain), "바탕");
}

TEST_F(RtfReader, GroupsScopeCharacterPropertiesAndPlainResets) {
    // B, C, D and E follow the group stack: \b0 in the inner group turns bold off for C, its
    // closing brace brings bold back for D, and the outer brace drops all the effects for E. From
    // F on there are no groups, so each control word changes the state that later letters inherit.
    const QByteArray rtf = RichEditRtf(
        R"(a{\b\i\ul\strike\cf1\highlight2\fs40 B{\b0 C}D}E\b\fs30\cf1\f1 F\plain G\cb2 H\fs0 I\fs999999999999 J)",
        R"({\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;}{\f1\fnil\fcharset0 Arial;})");
    ASSERT_TRUE(ReadRtf(rtf, doc_));
    EXPECT_EQ(BlockTexts(doc_), "aBCDEFGHIJ");
    const QTextCharFormat b = FormatOf(doc_, "B");
    EXPECT_EQ(b.fontWeight(), QFont::Bold);
    EXPECT_TRUE(b.fontItalic() && b.fontUnderline() && b.fontStrikeOut());
    EXPECT_DOUBLE_EQ(b.fontPointSize(), 20.0);
    EXPECT_EQ(FormatOf(doc_, "C").fontWeight(), QFont::Normal);
    EXPECT_TRUE(FormatOf(doc_, "C").fontItalic());
    EXPECT_EQ(FormatOf(doc_, "D").fontWeight(), QFont::Bold);
    const QTextCharFormat e = FormatOf(doc_, "E");
    EXPECT_EQ(e.fontWeight(), QFont::Normal);
    EXPECT_FALSE(e.fontItalic() || e.fontUnderline() || e.fontStrikeOut());
    EXPECT_DOUBLE_EQ(e.fontPointSize(), 10.0);
    EXPECT_FALSE(e.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FamilyOf(FormatOf(doc_, "F")), "Arial");
    // \plain: the default font (\deff0), 12 points, no effects or colours.
    const QTextCharFormat g = FormatOf(doc_, "G");
    EXPECT_EQ(FamilyOf(g), "굴림");
    EXPECT_DOUBLE_EQ(g.fontPointSize(), 12.0);
    EXPECT_EQ(g.fontWeight(), QFont::Normal);
    EXPECT_FALSE(g.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(FormatOf(doc_, "H").background().color(), QColor(255, 255, 0));
    EXPECT_DOUBLE_EQ(FormatOf(doc_, "I").fontPointSize(), 12.0);  // \fs0 is no size
    // The number is far past what an int holds. It ends at the largest size, 3276 half points or
    // 1638 points; ignoring it would have left the 12 points of I.
    EXPECT_DOUBLE_EQ(FormatOf(doc_, "J").fontPointSize(), 1638.0);
}

TEST_F(RtfReader, ParagraphMarksAndProperties) {
    // The first four paragraphs have no \pard between them, so each alignment word has to replace
    // the one before it. The indents and spacing after \pard apply to the fifth paragraph and
    // carry over to the sixth.
    ASSERT_TRUE(ReadRtf(
        RichEditRtf(R"(\qc c\par\qr r\par\qj j\par\ql l\par\pard\li1440\ri720\fi-360\sb300\sa150 i\par x)"),
        doc_));
    ASSERT_EQ(doc_.blockCount(), 6);
    const Qt::Alignment expected[] = {Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify,
                                      Qt::AlignLeft,    Qt::AlignLeft,  Qt::AlignLeft};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(BlockAt(doc_, i).blockFormat().alignment() & Qt::AlignHorizontal_Mask, expected[i]) << i;
    const QTextBlockFormat indented = BlockAt(doc_, 4).blockFormat();
    EXPECT_DOUBLE_EQ(indented.leftMargin(), 96.0);
    EXPECT_DOUBLE_EQ(indented.rightMargin(), 48.0);
    EXPECT_DOUBLE_EQ(indented.textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(indented.topMargin(), 20.0);
    EXPECT_DOUBLE_EQ(indented.bottomMargin(), 10.0);
    // Paragraph properties hold until \pard.
    EXPECT_DOUBLE_EQ(BlockAt(doc_, 5).blockFormat().leftMargin(), 96.0);
}

struct ParagraphCase {
    // Becomes the suffix of the test name, which GoogleTest accepts only when it is unique within
    // the table and made of letters, digits and underscores.
    const char* name;
    QByteArray body;
    QString text;
    friend void PrintTo(const ParagraphCase& c, std::ostream* os) { *os << c.name; }
};

class RtfReaderParagraphs : public ::testing::TestWithParam<ParagraphCase> {};

// The last \par ends the last paragraph without opening another, as in the control.
TEST_P(RtfReaderParagraphs, Structure) {
    QTextDocument doc;
    ASSERT_TRUE(ReadRtf(RichEditRtf(GetParam().body), doc));
    EXPECT_EQ(BlockTexts(doc), GetParam().text);
}

// The expected text is the blocks joined with newlines, so "a\n" stands for two paragraphs, the
// second one empty: in a\par\par the first mark ends a and the second ends the empty paragraph
// after it. A backslash before CR LF is a single \par, not two. \line stays inside its paragraph
// as U+2028, and \cell separates blocks only in a table row; elsewhere it is a tab.
INSTANTIATE_TEST_SUITE_P(Table, RtfReaderParagraphs,
                         ::testing::Values(ParagraphCase{"final_par", R"(a\par)", "a"},
                                           ParagraphCase{"two_final_pars", R"(a\par\par)", "a\n"},
                                           ParagraphCase{"text_after_par", R"(a\par b)", "a\nb"},
                                           ParagraphCase{"leading_par", R"(\par a)", "\na"},
                                           ParagraphCase{"empty", "", ""},
                                           ParagraphCase{"line_and_tab", R"(a\line b\tab c)", "a\u2028b\tc"},
                                           ParagraphCase{"backslash_newline_is_par", "a\\\r\nb", "a\nb"},
                                           // A table's cells are its blocks; the document keeps an empty
                                           // paragraph before a table at its start.
                                           ParagraphCase{"table_cells",
                                                         R"(\trowd\cellx100\cellx200 a\cell b\cell\row c)",
                                                         "\na\nb\nc"},
                                           ParagraphCase{"cell_mark_outside_tables", R"(a\cell b)", "a\tb"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(RtfReader, PropertiesAtTheEndApplyToTheLastParagraph) {
    // No \par follows the text, so the centring is still pending when the group closes. The reader
    // has to apply it at the end of the input, or the paragraph would keep the default alignment.
    ASSERT_TRUE(ReadRtf(QByteArray(R"({\rtf1\ansi\qc centred})"), doc_));
    EXPECT_EQ(BlockTexts(doc_), "centred");
    EXPECT_EQ(BlockAt(doc_, 0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// One row for the three text tables. Unlike ParagraphCase it holds a complete document, because
// some rows test the header or an input that breaks off.
struct TextCase {
    const char* name;
    QByteArray rtf;
    QString text;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class RtfReaderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RtfReaderText, Reads) {
    QTextDocument doc;
    EXPECT_TRUE(ReadRtf(GetParam().rtf, doc));
    EXPECT_EQ(BlockTexts(doc), GetParam().text);
}

// Font tables whose \fcharset selects the code page for \'xx bytes: 204 is Cyrillic, 128
// Shift-JIS, 134 GB2312, 0 ANSI and 129 Hangul. kAnsiFonts has two fonts so that one text can
// switch between code pages.
const QByteArray kRussianFonts = R"({\f0\fnil\fcharset204 Arial;})";
const QByteArray kJapaneseFonts = R"({\f0\fnil\fcharset128 Mincho;})";
const QByteArray kChineseFonts = R"({\f0\fnil\fcharset134 Song;})";
const QByteArray kAnsiFonts = R"({\f0\fswiss\fcharset0 Arial;}{\f1\fnil\fcharset129 \'b1\'bc\'b8\'b2;})";

INSTANTIATE_TEST_SUITE_P(
    Encodings, RtfReaderText,
    ::testing::Values(
        TextCase{"unicode_with_question_fallback", RichEditRtf(R"(\u54620?\u44544?)"), "한글"},
        TextCase{"uc2_skips_two_hex_bytes", RichEditRtf(R"(\uc2\u54620\'c7\'d1 x)"), "한 x"},
        TextCase{"uc0_has_no_fallback", RichEditRtf(R"(\uc0\u54620 x)"), "한x"},
        TextCase{"negative_unicode_surrogates", RichEditRtf(R"(\u-10179?\u-8704?)"), "\U0001F600"},
        TextCase{"uc_is_scoped_by_group", RichEditRtf(R"({\uc2\u54620??}\u44544?a)"), "한글a"},
        TextCase{"fallback_ends_at_group", RichEditRtf(R"(\uc3{\u54620?}b)"), "한b"},
        TextCase{"lone_surrogate_replaced", RichEditRtf(R"(\u-10179?x)"), "\uFFFDx"},
        TextCase{"cp949_pair_across_control_word", RichEditRtf(R"(\'c7\lang1042\'d1)"), "한"},
        TextCase{"raw_cp949_bytes", RichEditRtf("\xc7\xd1\xb1\xdb"), "한글"},
        TextCase{"lone_lead_byte", RichEditRtf(R"(\'c7)"), "\uFFFD"},
        TextCase{"russian_charset", RichEditRtf(R"(\'cf\'f0\'e8)", kRussianFonts), "При"},
        TextCase{"shift_jis_charset", RichEditRtf(R"(\'93\'fa\'96\'7b)", kJapaneseFonts), "日本"},
        TextCase{"gb2312_charset", RichEditRtf(R"(\'d6\'d0\'ce\'c4)", kChineseFonts), "中文"},
        TextCase{"ansi_font_ignores_cp949", RichEditRtf(R"(caf\'e9\f1 \'c7\'d1)", kAnsiFonts), "café한"},
        TextCase{"ansicpg_without_font_table", QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf})"), "П"},
        TextCase{"unknown_ansicpg_keeps_ansi", QByteArray(R"({\rtf1\ansi\ansicpg77777 \'e9})"), "é"},
        TextCase{"font_name_with_panose_group",
                 RichEditRtf(R"(\'c7\'d1)",
                             R"({\f0\fnil\fcharset129{\*\panose 020b0600000101010101}\'b1\'bc\'b8\'b2;})"),
                 "한"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// \binN is followed by one space and N raw bytes that are not parsed: in \bin3 {}}b the three
// braces are data and b is text again. Inside a skipped group, too, braces in such data and
// escaped braces must not be counted, or the group would end in the wrong place. The last row
// passes its length because the array contains a NUL, and the literal is split so that c does not
// join the \x01 escape.
INSTANTIATE_TEST_SUITE_P(
    Syntax, RtfReaderText,
    ::testing::Values(
        TextCase{"escaped_specials", RichEditRtf(R"(a\\b\{c\})"), "a\\b{c}"},
        TextCase{"control_word_eats_one_space", RichEditRtf(R"(\b bold\b0  two)"), "bold two"},
        TextCase{"line_ends_ignored", RichEditRtf("a\r\nb\nc"), "abc"},
        TextCase{"special_characters",
                 RichEditRtf(R"(\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~\_)"),
                 "—–•‘’“”\u00A0\u2011"},
        TextCase{"star_destination_skipped", RichEditRtf(R"({\*\unknown secret{nested}}shown)"), "shown"},
        TextCase{"known_destinations_skipped",
                 RichEditRtf(R"({\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}x)"), "x"},
        TextCase{"field_result_shown", RichEditRtf(R"({\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}})"),
                 "link"},
        TextCase{"field_instruction_without_star",
                 RichEditRtf(R"({\field{\fldinst HYPERLINK}{\fldrslt link}})"), "link"},
        TextCase{"unknown_words_ignored", RichEditRtf(R"(\nosuchword12 a\viewkind4\lang1042 b)"), "ab"},
        TextCase{"bin_data_skipped", RichEditRtf("a\\bin3 {}}b"), "ab"},
        TextCase{"skipped_group_with_escaped_braces", RichEditRtf(R"({\*\x a\}\{b}c)"), "c"},
        TextCase{"skipped_group_with_bin", RichEditRtf("{\\*\\x \\bin2 }}}c"), "c"},
        TextCase{"control_characters_dropped",
                 RichEditRtf(QByteArray("a\0b\x01"
                                        "c",
                                        5)),
                 "abc"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Malformed input yields what could be read.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RtfReaderText,
    ::testing::Values(
        TextCase{"unclosed_document", QByteArray(R"({\rtf1 abc)"), "abc"},
        TextCase{"extra_closing_braces", QByteArray(R"({\rtf1 abc}}}def)"), "abc"},
        TextCase{"truncated_hex", QByteArray(R"({\rtf1 ab\'c)"), "ab"},
        TextCase{"truncated_hex_empty", QByteArray(R"({\rtf1 ab\')"), "ab"},
        TextCase{"invalid_hex", QByteArray(R"({\rtf1 ab\'zz)"), "abzz"},
        TextCase{"lone_backslash_at_end", QByteArray("{\\rtf1 ab\\"), "ab"},
        TextCase{"truncated_control_word", QByteArray(R"({\rtf1 ab\pa)"), "ab"},
        TextCase{"huge_unicode", QByteArray(R"({\rtf1 a\u99999999999999999999?b})"), "ab"},
        TextCase{"huge_bin", QByteArray(R"({\rtf1 a\bin99999999999 xyz})"), "a"},
        TextCase{"negative_bin", QByteArray(R"({\rtf1 a\bin-5 b})"), "ab"},
        TextCase{"negative_uc", QByteArray(R"({\rtf1\uc-5\u54620 x})"), "한x"},
        TextCase{"star_at_end", QByteArray(R"({\rtf1 a\*)"), "a"},
        TextCase{"star_before_group", QByteArray(R"({\rtf1 a{\*{b}c}d})"), "ad"},
        TextCase{"long_control_word", "{\\rtf1 a\\" + QByteArray(1000, 'x') + " b}", "ab"},
        TextCase{"long_number", "{\\rtf1 a\\li" + QByteArray(10000, '9') + " b}", "ab"},
        TextCase{"unclosed_font_table", QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;})"), ""},
        TextCase{"unclosed_picture", QByteArray(R"({\rtf1 a{\pict\pngblip 89504e)"), "a"},
        TextCase{"undefined_font_and_colour", RichEditRtf(R"(\f99\cf99\highlight77 x)"), "x"},
        TextCase{"deep_nesting",
                 "{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + " after}",
                 "deep after"},
        TextCase{"deep_nesting_unclosed", "{\\rtf1 " + QByteArray(100000, '{') + "x", "x"},
        TextCase{"deep_skipped_nesting", "{\\rtf1 {\\*\\x " + QByteArray(100000, '{') + "y}b", ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The thousand inner groups change nothing themselves, so "deep" inherits \b. Even if states are
// no longer saved past some depth, the braces still have to be counted: after a thousand closing
// ones the state is that of the \b group, and only the next brace ends the bold.
TEST_F(RtfReader, NestingBeyondTheBoundKeepsProperties) {
    const QByteArray rtf =
        "{\\rtf1 {\\b " + QByteArray(1000, '{') + "deep" + QByteArray(1000, '}') + "bold}plain}";
    ASSERT_TRUE(ReadRtf(rtf, doc_));
    EXPECT_EQ(BlockTexts(doc_), "deepboldplain");
    EXPECT_EQ(FormatOf(doc_, "deep").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(doc_, "bold").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(doc_, "plain").fontWeight(), QFont::Normal);
}

TEST_F(RtfReader, ColourTableWithoutAutomaticEntry) {
    // No semicolon stands before the first colour, so entry 0 is green and \cf0 selects it as a
    // real colour.
    ASSERT_TRUE(ReadRtf(
        QByteArray(
            R"({\rtf1{\colortbl\red0\green128\blue0;\red255\green0\blue0;}\cf1 r\cf0 g\highlight0 h})"),
        doc_));
    EXPECT_EQ(FormatOf(doc_, "r").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(doc_, "g").foreground().color(), QColor(0, 128, 0));
    // \highlight0 means no background even here, where entry 0 holds a colour.
    EXPECT_FALSE(FormatOf(doc_, "h").hasProperty(QTextFormat::BackgroundBrush));
}

TEST_F(RtfReader, FontTableWithoutEntryGroups) {
    // The entries have no braces of their own, so a semicolon ends one font and the next \fN
    // starts another. Each font has to keep its own name and charset, as \f1 decodes c7 d1 as
    // Hangul.
    const QByteArray rtf =
        R"({\rtf1\ansi\deff0{\fonttbl\f0\fswiss Arial;\f1\fnil\fcharset129 \'b1\'bc\'b8\'b2;}\f1 \'c7\'d1\f0 a})";
    ASSERT_TRUE(ReadRtf(rtf, doc_));
    EXPECT_EQ(BlockTexts(doc_), "한a");
    EXPECT_EQ(FamilyOf(FormatOf(doc_, "한")), "굴림");
    EXPECT_EQ(FamilyOf(FormatOf(doc_, "a")), "Arial");
}

TEST_F(RtfReader, ReplacesContentsAndUndoHistory) {
    doc_.setPlainText("old text");
    ASSERT_TRUE(ReadRtf(RichEditRtf("new"), doc_));
    EXPECT_EQ(BlockTexts(doc_), "new");
    EXPECT_FALSE(doc_.isUndoAvailable());
    // Clearing the history must leave recording switched on, so that later edits can be undone.
    EXPECT_TRUE(doc_.isUndoRedoEnabled());
}

TEST_F(RtfReader, InputThatIsNotRtfIsCp949PlainText) {
    // CR LF, a lone CR and a lone LF each end one paragraph, so this input gives four.
    EXPECT_FALSE(ReadRtf(QByteArray("plain \xc7\xd1\xb1\xdb\r\nline2\rline3\nline4"), doc_));
    EXPECT_EQ(BlockTexts(doc_), "plain 한글\nline2\nline3\nline4");
    // Too short for the {\rtf signature, so even the brace and backslash are ordinary text.
    EXPECT_FALSE(ReadRtf(QByteArray("{\\rt"), doc_));
    EXPECT_EQ(BlockTexts(doc_), "{\\rt");
    EXPECT_TRUE(ReadRtf(QByteArray(" \r\n{\\rtf1 ok}"), doc_));
    EXPECT_EQ(BlockTexts(doc_), "ok");
}

// ---- pictures

QByteArray Hex(const QByteArray& bytes) { return bytes.toHex(); }

// The halves differ, so one pixel from each side shows a mirrored image or swapped colour
// channels. For w = 4 the columns 0 and 1 are red, 2 and 3 blue.
QImage TwoColours(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) img.setPixel(x, y, qRgb(0, 0, 255));
    return img;
}

TEST_F(RtfReader, PngPictureWithGoalSize) {
    const QImage src = TwoColours(4, 2);
    // The goal size is in twips: 600 / 15 = 40 pixels wide and 300 / 15 = 20 high. The line end
    // after \pichgoal300 is needed as a delimiter, since the hex data of a PNG starts with digits,
    // which would be read as part of the number.
    const QByteArray rtf = RichEditRtf("a{\\pict\\pngblip\\picw4\\pich2\\picwgoal600\\pichgoal300\r\n" +
                                       Hex(test::Encode(src, "PNG")) + "}b");
    ASSERT_TRUE(ReadRtf(rtf, doc_));
    const auto images = test::Images(doc_);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_DOUBLE_EQ(images[0].width, 40.0);
    EXPECT_DOUBLE_EQ(images[0].height, 20.0);
    ASSERT_EQ(images[0].image.size(), QSize(4, 2));
    EXPECT_EQ(images[0].image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(images[0].image.pixel(3, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(BlockTexts(doc_), QString("a") + QChar(QChar::ObjectReplacementCharacter) + "b");
}

TEST_F(RtfReader, JpegPictureKeepsPixelSizeAndScales) {
    QImage green(16, 8, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    const QByteArray jpeg = Hex(test::Encode(green, "JPEG"));
    // With no goal size the first picture takes its 16 by 8 from the JPEG's own pixels. The second
    // scales that in percent: 16 * 50 / 100 = 8 wide and 8 * 200 / 100 = 16 high. The space after
    // the control words keeps the hex data out of them.
    ASSERT_TRUE(ReadRtf(RichEditRtf("{\\pict\\jpegblip " + jpeg +
                                    "}{\\pict\\jpegblip\\picscalex50\\picscaley200 " + jpeg + "}"),
                        doc_));
    const auto images = test::Images(doc_);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[0].width, 16.0);
    EXPECT_DOUBLE_EQ(images[0].height, 8.0);
    EXPECT_DOUBLE_EQ(images[1].width, 8.0);
    EXPECT_DOUBLE_EQ(images[1].height, 16.0);
    const QRgb p = images[0].image.pixel(8, 4);
    EXPECT_NEAR(qGreen(p), 200, 8);
    EXPECT_LT(qRed(p) + qBlue(p), 20);
}

TEST_F(RtfReader, PictureKinds) {
    const QByteArray png = Hex(test::Encode(TwoColours(2, 2), "PNG"));
    const QByteArray raw = test::Encode(TwoColours(2, 2), "PNG");
    // A Windows metafile counts as one image, while other kinds, a missing kind and a broken PNG
    // leave none. \shppict has to be read in spite of its \* and \nonshppict skipped, or the shape
    // picture would be missing or shown twice.
    struct Case {
        const char* name;
        QByteArray body;
        size_t images;
    } cases[] = {
        {"metafile keeps its room", "{\\pict\\wmetafile8\\picw10\\pich10 0100090000}", 1},
        {"other kinds skipped", "{\\pict\\macpict\\picw10\\pich10 0100090000}", 0},
        {"bitmap skipped", "{\\pict\\dibitmap0 28000000}", 0},
        {"no kind skipped", "{\\pict " + png + "}", 0},
        {"broken png skipped", "{\\pict\\pngblip 89504e470d0a1a0a0000}", 0},
        {"binary data", "{\\pict\\pngblip\\bin" + QByteArray::number(raw.size()) + " " + raw + "}", 1},
        {"shape picture shown once",
         "{\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8 " + png + "}}", 1},
        {"picture in skipped group", "{\\*\\x{\\pict\\pngblip " + png + "}}", 0},
        {"picture in font table", "{\\fonttbl{\\pict\\pngblip " + png + "}}", 0},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(ReadRtf(RichEditRtf("x" + c.body + "y"), doc)) << c.name;
        EXPECT_EQ(test::Images(doc).size(), c.images) << c.name;
        // Text on both sides proves that reading picked up again after the picture group. Only the
        // ends are compared, because a picture adds a character of its own between them.
        EXPECT_TRUE(BlockTexts(doc).startsWith('x') && BlockTexts(doc).endsWith('y')) << c.name;
    }
}

}  // namespace
}  // namespace halvio
