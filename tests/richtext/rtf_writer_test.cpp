/*
 * Builds QTextDocuments, writes them with WriteRtf and checks the bytes, then reads them back with
 * ReadRtf and compares the two documents. Describe turns a document into lines of text, so a
 * difference in a property it lists shows up as readable text. Literal control words are checked
 * beside the round trips, because reader and writer could agree with each other on something that
 * is not RTF; the output also goes to unrtf where that is installed. The last test covers plain
 * text in both directions.
 */
#include "player/richtext/rtf_writer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "player/richtext/korean_fonts.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rich_text_format.h"
#include "player/richtext/rtf_reader.h"
#include "richtext_test_util.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::BlockAt;
using test::BlockTexts;
using test::FamilyOf;

QTextCharFormat Chars(const QString& family, qreal points, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    return f;
}

// One line per fragment with everything the RTF carries, so two documents compare as text.
QStringList Describe(const QTextDocument& doc) {
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        QStringList tabs;
        for (const QTextOption::Tab& t : bf.tabPositions())
            tabs << QStringLiteral("%1:%2%3").arg(t.position).arg(int(t.type)).arg(t.delimiter);
        out << QStringLiteral("block align=%1 li=%2 ri=%3 fi=%4 sb=%5 sa=%6 line=%7:%8 tabs=%9")
                   .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(bf.leftMargin())
                   .arg(bf.rightMargin())
                   .arg(bf.textIndent())
                   .arg(bf.topMargin())
                   .arg(bf.bottomMargin())
                   .arg(bf.lineHeightType())
                   .arg(bf.lineHeight())
                   .arg(tabs.join(','));
        // An empty paragraph has no fragments and so no character format in the description; the
        // round trip test checks that size separately.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const auto color = [&](QTextFormat::Property p) {
                return f.hasProperty(p) ? f.brushProperty(p).color().name() : QStringLiteral("none");
            };
            // The weight is reduced to bold or not, because \b is a switch and cannot carry the
            // steps between.
            out << QStringLiteral("  '%1' %2 %3pt b=%4 i=%5 u=%6 s=%7 fg=%8 bg=%9")
                           .arg(frag.text(), FamilyOf(f))
                           .arg(f.fontPointSize())
                           .arg(f.fontWeight() > QFont::Medium)
                           .arg(f.fontItalic())
                           .arg(f.fontUnderline())
                           .arg(f.fontStrikeOut())
                           .arg(color(QTextFormat::ForegroundBrush), color(QTextFormat::BackgroundBrush)) +
                       QStringLiteral(" va=%1 raise=%2 hidden='%3'")
                           .arg(int(f.verticalAlignment()))
                           .arg(f.intProperty(kRaiseProperty))
                           .arg(f.objectType() == kHiddenTextObject ? f.stringProperty(kHiddenTextProperty)
                                                                    : QString());
        }
    }
    return out;
}

class RtfWriter : public ::testing::Test {
protected:
    void SetUp() override {
        InstallKoreanFontSubstitutions();
        // A new document already has its first block, which therefore gets its format through
        // setBlockFormat; the other three paragraphs come from insertBlock.
        QTextCursor c(&doc_);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centred);
        QTextCharFormat red = Chars("굴림", 14, true);
        red.setForeground(QColor(255, 0, 0));
        c.insertText("강의 제목 ", red);
        c.insertText("Title", Chars("Arial", 14, true));

        QTextBlockFormat body;
        body.setAlignment(Qt::AlignJustify);
        body.setLeftMargin(48);
        body.setRightMargin(24);
        body.setTextIndent(-24);
        body.setTopMargin(8);
        body.setBottomMargin(16);
        c.insertBlock(body);
        QTextCharFormat blue = Chars("바탕", 10, false, true);
        blue.setForeground(QColor(0, 0, 255));
        blue.setBackground(QColor(255, 255, 0));
        c.insertText("본문 {중괄호} \\ ", blue);
        QTextCharFormat under = Chars("돋움", 10.5);
        under.setFontUnderline(true);
        c.insertText("밑줄", under);
        QTextCharFormat strike = Chars("궁서", 9);
        strike.setFontStrikeOut(true);
        c.insertText("취소선", strike);
        c.insertText(" café ก \U0001F600 €", Chars("굴림", 10));

        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        c.insertBlock(right, Chars("굴림", 20));
        // A default format is passed because insertBlock without one would carry the right
        // alignment on.
        c.insertBlock(QTextBlockFormat());
        c.insertText(QString("탭\t과") + QChar(QChar::LineSeparator) + "줄", Chars("굴림", 12));
    }

    QTextDocument doc_;
};

TEST_F(RtfWriter, RoundTripKeepsTextFontsSizesColoursAndParagraphs) {
    const QByteArray rtf = WriteRtf(doc_);
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(rtf, back));
    EXPECT_EQ(Describe(back), Describe(doc_)) << rtf.toStdString();
    // The empty right-aligned paragraph keeps its character size.
    EXPECT_DOUBLE_EQ(BlockAt(back, 2).charFormat().fontPointSize(), 20.0);
}

TEST_F(RtfWriter, WritingWhatWasReadGivesTheSameRtf) {
    // Equal bytes need more than equal contents: fonts and colours have to get the same numbers
    // again, so the document alone must decide the order of both tables.
    const QByteArray first = WriteRtf(doc_);
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(first, back));
    EXPECT_EQ(WriteRtf(back), first);
}

TEST_F(RtfWriter, FormOfTheOutput) {
    const QByteArray rtf = WriteRtf(doc_);
    // Fonts are numbered by first use: 굴림 is 0, Arial 1 and 바탕 2. Colours start at 1 after the
    // empty automatic entry: the red of the heading, then the blue text and its yellow background.
    EXPECT_TRUE(
        rtf.startsWith(R"({\rtf1\ansi\ansicpg949\deff0{\fonttbl{\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;})"))
        << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(R"({\f1\fnil\fcharset0 Arial;})"));
    EXPECT_TRUE(rtf.contains(R"({\f2\fnil\fcharset129 \'b9\'d9\'c5\'c1;})"));
    EXPECT_TRUE(
        rtf.contains(R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;\red255\green255\blue0;})"));
    EXPECT_TRUE(rtf.contains(R"(\uc1)"));
    EXPECT_TRUE(rtf.contains(R"(\pard\qc\f0\fs28\cf1\highlight0\b\i0\ulnone\strike0 \'b0\'ad\'c0\'c7 )"));
    // Pixels times 15 give twips: 48 is 720, 24 is 360, -24 is -360, 8 is 120 and 16 is 240.
    EXPECT_TRUE(rtf.contains(R"(\pard\qj\li720\ri360\fi-360\sb120\sa240)"));
    EXPECT_TRUE(rtf.contains(R"(\'ba\'bb\'b9\'ae \{\'c1\'df\'b0\'fd\'c8\'a3\} \\ )"));
    EXPECT_TRUE(rtf.contains(R"(\fs21)"));
    EXPECT_TRUE(rtf.contains(R"(\ul )"));
    EXPECT_TRUE(rtf.contains(R"(\strike )"));
    // Characters CP949 lacks are \uN with a '?' fallback, surrogate pairs as two; CP949 ones in a
    // Hangul font are its bytes.
    EXPECT_TRUE(rtf.contains(R"( caf\u233? \u3585? \u-10179?\u-8704? \'a2\'e6)"));
    EXPECT_TRUE(rtf.contains(R"(\tab )"));
    EXPECT_TRUE(rtf.contains(R"(\line )"));
    EXPECT_TRUE(rtf.endsWith("\\par\r\n}\r\n"));
    // Without the cast a byte from 0x80 up would be negative where char is signed, and would pass.
    for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit text";
}

TEST(RtfWriterFonts, KoreanTextMakesItsFontHangul) {
    QTextDocument doc;
    // One Hangul syllable is enough to give Arial the charset 129, which tells a reader to decode
    // the c7 d1 in that font as CP949.
    QTextCursor(&doc).insertText("ab 한", Chars("Arial", 10));
    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.contains(R"({\f0\fnil\fcharset129 Arial;})")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(R"(ab \'c7\'d1)"));
}

TEST(RtfWriterFonts, FormatsWithoutFamilyUseTheDocumentFont) {
    QTextDocument doc;
    QFont font("Arial");
    font.setPointSize(11);
    doc.setDefaultFont(font);
    // The text has no family or size of its own, so both must come from the default font; 11
    // points are \fs22.
    doc.setPlainText("x");
    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.contains(R"({\f0\fnil\fcharset0 Arial;})")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(R"(\fs22)"));
}

// RTF sizes are half points up to 3276; a size past that (pasted, or described for a build) is
// written at the bound, also one past what an int holds.
TEST(RtfWriterFonts, SizesOutsideRtfsRangeAreWrittenAtItsBounds) {
    // The \cf in each pattern closes the number, so \fs1 cannot match \fs10, nor \fs3276 a longer
    // value. 0.2 points are 0.4 half points, which are raised to 1, as the reader takes \fs0 for
    // no size.
    const struct {
        double points;
        const char* written;
    } cases[] = {{0.2, R"(\fs1\cf)"},
                 {1638, R"(\fs3276\cf)"},
                 {2147483647.0, R"(\fs3276\cf)"},
                 {4.4e11, R"(\fs3276\cf)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        QTextDocument doc;
        QTextCursor cursor(&doc);
        QTextCharFormat format;
        format.setFontPointSize(c.points);
        cursor.insertText("x", format);
        const QByteArray rtf = WriteRtf(doc);
        EXPECT_TRUE(rtf.contains(c.written)) << rtf.toStdString();
    }
}

TEST(RtfWriterEmpty, EmptyDocumentIsOneEmptyParagraph) {
    QTextDocument doc;
    QTextDocument back;
    back.setPlainText("something");
    ASSERT_TRUE(ReadRtf(WriteRtf(doc), back));
    EXPECT_EQ(back.blockCount(), 1);
    EXPECT_EQ(BlockTexts(back), "");
}

TEST(RtfWriterPictures, PicturesRoundTripAsPng) {
    QTextDocument doc;
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::green);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(2, 1, qRgb(0, 0, 255));
    doc.addResource(QTextDocument::ImageResource, QUrl("mem:pic"), img);
    QTextImageFormat f;
    f.setName("mem:pic");
    // The layout size is independent of the 3 by 2 pixels: 30 * 15 = 450 and 20 * 15 = 300 twips
    // go into the goal size.
    f.setWidth(30);
    f.setHeight(20);
    QTextCursor c(&doc);
    c.insertText("a", Chars("굴림", 10));
    c.insertImage(f);
    c.insertText("b", Chars("굴림", 10));

    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.contains(R"({\pict\pngblip\picw3\pich2\picwgoal450\pichgoal300)"))
        << rtf.left(400).toStdString();
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(rtf, back));
    const auto images = test::Images(back);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_DOUBLE_EQ(images[0].width, 30.0);
    EXPECT_DOUBLE_EQ(images[0].height, 20.0);
    // PNG keeps the pixels exactly, but the decoded image may have another pixel format, and
    // QImage compares formats as well.
    EXPECT_EQ(images[0].image.convertToFormat(QImage::Format_RGB32), img);
    EXPECT_EQ(PlainText(back), "ab");
}

// A picture right after hidden text is shown, and stays so when written and read again.
TEST(RtfWriterPictures, PictureAfterHiddenTextStaysShown) {
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QTextDocument doc;
    // Hidden text and a picture both sit in the document as an object replacement character, so
    // the format of the hidden run must not pass to the picture beside it.
    ASSERT_TRUE(ReadRtf(
        test::RichEditRtf("a{\\v hidden}{\\pict\\pngblip " + test::Encode(img, "PNG").toHex() + "}b"), doc));
    ASSERT_EQ(test::Images(doc).size(), 1u);
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(WriteRtf(doc), back));
    EXPECT_EQ(test::Images(back).size(), 1u) << WriteRtf(doc).toStdString();
}

// unrtf shows a tab as spaces and puts its alignment elements after a paragraph's first word, so
// only the characters and the order of the words are compared.
QString Words(QString s) {
    s.replace(QChar::Nbsp, ' ');
    return s.simplified();
}

TEST_F(RtfWriter, IndependentReaderReadsTheSameText) {
    const std::optional<QString> text = test::IndependentReaderText(WriteRtf(doc_));
    if (!text) GTEST_SKIP() << "unrtf is not installed";
    EXPECT_EQ(Words(*text), Words(PlainText(doc_)));
}

// Unicode text: no CP949 byte in the text, the same document read back, and an independent reader
// that knows no code page finds every character, also where text follows an escape directly.
TEST_F(RtfWriter, UnicodeTextReadsBackTheSame) {
    // In this paragraph a colon, Latin letters and a dot stand right beside Korean characters, the
    // places where text follows an escape with nothing between.
    QTextCursor c(&doc_);
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    c.insertText("메모:뒤 한a.b 끝", Chars("굴림", 10));
    const QByteArray rtf = WriteRtf(doc_, RtfText::Unicode);
    // The header is cut off, since its font names are still CP949 bytes. The pattern below then
    // finds hex escapes from 80 up and lets \'3a pass.
    const QByteArray text = rtf.mid(rtf.indexOf("\\viewkind4"));
    EXPECT_FALSE(QString::fromLatin1(text).contains(QRegularExpression(R"(\\'[89a-f])")))
        << rtf.toStdString();
    // 모 is U+BAA8 = 47784, written as 47784 - 65536 = -17752. The colon after its fallback is a
    // hex escape as well.
    EXPECT_TRUE(text.contains(R"(\u-17752?\'3a\u-19292?)")) << rtf.toStdString();  // 모:뒤
    // Font names stay CP949: the reader takes \u only in text.
    EXPECT_TRUE(rtf.contains(R"(\fcharset129 \'b1\'bc\'b8\'b2;)")) << rtf.toStdString();

    QTextDocument cp949, unicode;
    ASSERT_TRUE(ReadRtf(WriteRtf(doc_), cp949));
    ASSERT_TRUE(ReadRtf(rtf, unicode));
    EXPECT_EQ(Describe(unicode), Describe(cp949));
    EXPECT_EQ(PlainText(unicode), PlainText(doc_));

    const std::optional<QString> independent = test::IndependentReaderText(rtf);
    // GTEST_SKIP returns from the test, so this check comes last and the ones above run in any
    // case.
    if (!independent) GTEST_SKIP() << "unrtf is not installed";
    EXPECT_EQ(Words(*independent), Words(PlainText(doc_)));
}

// What the reader reads beyond fonts and paragraphs is written back: hidden text, scripts and
// raised text, line spacing and tab stops.
TEST(RtfWriterLayout, ReadWriteReadKeepsLayoutProperties) {
    InstallKoreanFontSubstitutions();
    // A negative \sl is an exact line height, a positive one with \slmult0 a least height, and
    // with \slmult1 a multiple of 240, so 360 is one and a half lines. \tqr, \tqc and \tqdec set
    // the kind of the tab stop that the next \tx places.
    const QByteArray rtf = test::RichEditRtf(
        R"(\sl-480\slmult0\tx720\tqr\tx2880\tqc\tx4320\tqdec\tx5760 a{\v \'c7\'d1 hidden\tab x}b)"
        R"({\super 2}{\sub i}{\up6 up}{\dn4 down}{\super\up2 both}\par)"
        R"(\pard\sl360\slmult1 \'c7\'d1\v secret\v0\par\pard\sl300\slmult0 at least\par)");
    QTextDocument first;
    ASSERT_TRUE(ReadRtf(rtf, first));
    const QByteArray written = WriteRtf(first);
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(written, back));
    EXPECT_EQ(Describe(back), Describe(first)) << written.toStdString();
    EXPECT_EQ(WriteRtf(back), written);
    // A property lost in the first reading would be missing on both sides of the comparison above,
    // so the words are also looked for by name.
    for (const char* word :
         {"\\sl-480\\slmult0", "\\tx720\\tqr\\tx2880\\tqc\\tx4320\\tqdec\\tx5760", "\\v ", "\\v0", "\\super",
          "\\sub", "\\up6", "\\dn4", "\\sl360\\slmult1", "\\sl300\\slmult0"})
        EXPECT_TRUE(written.contains(word)) << word << "\n" << written.toStdString();
    // The description covers what changed: the hidden runs and the spacing are there.
    EXPECT_TRUE(Describe(back).join('\n').contains("hidden='한 hidden\tx'"));
    EXPECT_TRUE(Describe(back).join('\n').contains("hidden='secret'"));
}

// A document made in code (the memo's) with those properties is written as the reader reads it.
TEST(RtfWriterLayout, PropertiesSetInCodeRoundTrip) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat fixed;
    // A fixed height is written as a negative \sl: 20 pixels * 15 = 300. The right tab at 64
    // pixels becomes \tqr\tx960, and the 150 percent further down are 1.5 * 240 = 360 with
    // \slmult1.
    fixed.setLineHeight(20, QTextBlockFormat::FixedHeight);
    fixed.setTabPositions({QTextOption::Tab(64, QTextOption::RightTab)});
    c.setBlockFormat(fixed);
    QTextCharFormat normal = Chars("굴림", 10);
    c.insertText("x", normal);
    QTextCharFormat super = normal;
    super.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText("2", super);
    QTextCharFormat hidden = normal;
    // A hidden run is one object replacement character whose real text is kept in a property. The
    // reader has to build the same form, or the descriptions would differ.
    hidden.setObjectType(kHiddenTextObject);
    hidden.setProperty(kHiddenTextProperty, QStringLiteral("note"));
    c.insertText(QString(QChar::ObjectReplacementCharacter), hidden);
    QTextBlockFormat proportional;
    proportional.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(proportional);
    c.insertText("y", normal);

    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.contains("\\sl-300\\slmult0\\tqr\\tx960")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\sl360\\slmult1")) << rtf.toStdString();
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(rtf, back));
    EXPECT_EQ(Describe(back), Describe(doc)) << rtf.toStdString();
}

class RtfWriterText : public ::testing::TestWithParam<const char*> {};

// Text of one format in several paragraphs: nothing may run into the control words before it.
TEST_P(RtfWriterText, RoundTrips) {
    const QString text = QString::fromUtf8(GetParam());
    QTextDocument doc;
    QTextCursor c(&doc);
    const QStringList paragraphs = text.split('\n');
    for (int i = 0; i < paragraphs.size(); ++i) {
        QTextBlockFormat b;
        // Each paragraph has another margin, so its text follows newly written control words. In
        // "1\n2" the 2 would become part of a number before it if no delimiter were written.
        b.setLeftMargin(i * 10);
        if (i > 0)
            c.insertBlock(b);
        else
            c.setBlockFormat(b);
        c.insertText(paragraphs[i], Chars("굴림", 10));
    }
    QTextDocument back;
    ASSERT_TRUE(ReadRtf(WriteRtf(doc), back));
    EXPECT_EQ(BlockTexts(back), text) << WriteRtf(doc).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, RtfWriterText,
                         ::testing::Values("one\ntwo\nthree", "1\n2", " lead\n trail ", "한\nb\n\nc",
                                           "a{b}\\c", "x\ty\u2028z", "\u00A0x\n-y", "é\ntext", "?\n;",
                                           "\u2011\u00AD\n\U0001F600z"));

TEST(PlainText, OutputAndInput) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QString("한글") + QChar(QChar::LineSeparator) + "둘" + QChar(QChar::Nbsp) + "x");
    QImage img(1, 1, QImage::Format_RGB32);
    doc.addResource(QTextDocument::ImageResource, QUrl("mem:p"), img);
    QTextImageFormat f;
    f.setName("mem:p");
    c.insertImage(f);
    c.insertBlock();
    c.insertText("셋");
    // The picture is left out of both forms and the line separator counts as a line end. CP949
    // output ends lines with CR LF where PlainText uses a bare LF, and its non-breaking space has
    // become an ordinary one.
    EXPECT_EQ(PlainText(doc), "한글\n둘 x\n셋");
    EXPECT_EQ(PlainTextCp949(doc), QByteArray("\xc7\xd1\xb1\xdb\r\n\xb5\xd1 x\r\n\xbc\xc2"));

    QTextDocument in;
    ReadPlainText(QByteArray("\xc7\xd1\r\n\r\nb\rc\nd"), in);
    EXPECT_EQ(BlockTexts(in), "한\n\nb\nc\nd");
    // The length is given because of the NUL inside; the control characters are dropped and the
    // tab is kept.
    ReadPlainText(QByteArray("a\0b\x01\tc\x7f", 7), in);
    EXPECT_EQ(BlockTexts(in), "ab\tc");
}

}  // namespace
}  // namespace halvio
