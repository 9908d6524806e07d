// The study sheet: notes in order under the title, each stamp followed by its page's picture and
// contents entry, written as PDF (read back with pdftotext) and as one HTML file.
#include "player/memo/study_sheet.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "test_support.h"

namespace halvio {
namespace {

TEST(StudySheet, EachStampIsFollowedByItsPageAndEntry) {
    QTextDocument notes;
    QTextCursor c(&notes);
    c.insertText("intro");
    c.insertBlock();
    c.insertText("why ");
    // A stamp holds a lecture, a time in milliseconds and a page: 40'000 reads 0:40 and 70'000
    // reads 1:10. Both go into one paragraph, to show where the captions of several stamps land.
    InsertStamp(c, {"L", 40'000, 2});
    InsertStamp(c, {"L", 70'000, 3});
    c.insertBlock();
    InsertStamp(c, {"other", 1'000, 1});
    c.insertText("end");

    std::vector<MemoStamp> drawn;
    StudySheetSource source;
    source.title = QString::fromUtf8("강의 제목");
    source.contentsEntry = [](const MemoStamp& s) { return QString::fromUtf8("장 %1").arg(s.page); };
    // Records the stamps it is asked about. The sheet is made for "L", so the stamp of "other"
    // must not get here, though it still receives a caption and contents entry.
    source.pagePicture = [&](const MemoStamp& s) {
        drawn.push_back(s);
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(s.page == 2 ? Qt::red : Qt::blue);
        return image;
    };
    const auto sheet = MakeStudySheet(notes, "L", source);
    ASSERT_EQ(drawn.size(), 2u) << "another lecture's stamp has no picture";
    EXPECT_EQ(drawn[0].page, 2);
    EXPECT_EQ(drawn[1].page, 3);

    QStringList blocks;
    int images = 0;
    for (QTextBlock b = sheet->begin(); b.isValid(); b = b.next()) {
        // A picture sits in the text as an object replacement character; removing it leaves just
        // the caption to compare.
        blocks << b.text().remove(QChar::ObjectReplacementCharacter).trimmed();
        for (auto it = b.begin(); !it.atEnd(); ++it) images += it.fragment().charFormat().isImageFormat();
    }
    EXPECT_EQ(images, 2);
    // Captions wait for the end of the paragraph: the line with both stamps stays in one piece,
    // then come those for 0:40 and 1:10.
    EXPECT_EQ(
        blocks,
        QStringList(
            {QString::fromUtf8("강의 제목"), "intro", QString::fromUtf8("why [0:40 · 2쪽] [1:10 · 3쪽]"),
             QString::fromUtf8("[0:40 · 2쪽]  목차: 장 2"), QString::fromUtf8("[1:10 · 3쪽]  목차: 장 3"),
             QString::fromUtf8("[0:01 · 1쪽] end"), QString::fromUtf8("[0:01 · 1쪽]  목차: 장 1")}));

    QTemporaryDir dir;
    ASSERT_TRUE(WriteStudySheetHtml(*sheet, dir.filePath("s.html")));
    const QString html = QString::fromUtf8(test::ReadFile(dir.filePath("s.html")));
    // Pictures embedded as data URIs keep the page a single file.
    EXPECT_EQ(html.count("src=\"data:image/png;base64,"), 2);
    ASSERT_TRUE(WriteStudySheetPdf(*sheet, dir.filePath("s.pdf")));
    const test::ToolRun text = test::RunProgram("pdftotext", {dir.filePath("s.pdf"), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.errText().toStdString();
    // pdftotext drops some of the spaces of Korean text.
    const QString out = text.outText().remove(QRegularExpression("\\s"));
    EXPECT_LT(out.indexOf(QString::fromUtf8("강의제목")), out.indexOf("intro"));
    // The captions' stamps after the note's line, in order.
    EXPECT_LT(out.indexOf("intro"), out.lastIndexOf("0:40"));
    // Each stamp occurs in the note and again in its caption, so lastIndexOf finds the caption.
    EXPECT_LT(out.lastIndexOf("0:40"), out.lastIndexOf("1:10"));
    EXPECT_LT(out.indexOf("1:10"), out.lastIndexOf("1:10")) << "the stamp, then its caption";
    const test::ToolRun pictures = test::RunProgram("pdfimages", {"-list", dir.filePath("s.pdf")});
    // pdfimages prints two heading lines and then a row per picture, hence 2 + 2. Unlike pdftotext
    // it is optional: if it fails, the count is skipped.
    if (pictures.exitCode == 0) {
        EXPECT_GE(pictures.outText().count('\n'), 2 + 2);
    }
}

}  // namespace
}  // namespace halvio
