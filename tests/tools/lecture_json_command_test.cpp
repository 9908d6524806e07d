// Runs the built `halvio inspect` on a lecture made with the writers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "fixtures.h"
#include "platform/codepage.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/quiz_object.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ToolRun;

// The tests write lecture and page files, run the program on them through this helper and parse
// the JSON it prints. Each gets a fresh temporary folder from InspectTest; the page files must lie
// there beside the lecture file, which is the only path passed. What cannot be read ends up either
// in the JSON's messages, with exit code 0, or on stderr with a failing code, depending on whether
// the lecture itself could be loaded.
ToolRun Inspect(const QStringList& args) { return test::RunTool("halvio", QStringList{"inspect"} + args); }

class InspectTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QTemporaryDir dir_;
};

TEST_F(InspectTest, PrintsTheLectureItsPagesAndTheMessages) {
    LectureFileWriter lecture;
    lecture.values.authoringTime = 1600000000;
    lecture.values.mediaMode = 1;
    // The lecture file holds text in code page 949, while the JSON comes out as UTF-8, so the
    // checks below compare with plain literals. The quotes in the subject also test the JSON
    // escaping.
    lecture.values.mediaFile = Utf8ToCp949("동영상.wmv");
    lecture.values.mediaLocation = "Local";
    lecture.values.panelPicture = "panel.jpg";
    lecture.values.instructor = Utf8ToCp949("홍길동");
    lecture.values.course = Utf8ToCp949("강좌");
    lecture.values.subject = Utf8ToCp949("과목 \"따옴표\"");
    // Three pages are declared but only the first and third are written; the gap is what produces
    // the message checked at the end.
    lecture.pageCount = 3;
    lecture.contents = {{Utf8ToCp949("첫 장"), 1, {{"1.1", 1, {}}, {"1.2", 2, {}}}}, {"end", 3, {}}};
    ASSERT_TRUE(lecture.WriteTo(dir_.filePath("lecture.qlv")));

    PageFileWriter page;
    page.Add<CPageObject>();
    // One row of each kind, with kind 3 alone disabled, so that both values of the enabled flag
    // are seen.
    for (int kind : test::kObjectKinds) page.Add(test::MakeFilledObject(kind), "00:00:01.5", kind != 3);
    ASSERT_TRUE(page.WriteTo(dir_.filePath("page1.qvo")));
    // The two versions differ on purpose: the JSON must report 1.06, from the text, and not the
    // number 1.15.
    PageFileWriter second(1.15, "V1.06");
    second.Add<CPageObject>();
    // The capital P checks that pages are found whatever the case of their names.
    ASSERT_TRUE(second.WriteTo(dir_.filePath("Page3.qvo")));

    const ToolRun run = Inspect({dir_.filePath("lecture.qlv")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();

    EXPECT_EQ(json["version_text"], "V1.15");
    EXPECT_EQ(json["version"].toDouble(), 1.15);
    EXPECT_EQ(json["authoring_time"].toInteger(), 1600000000);
    EXPECT_EQ(json["media_mode"], 1);
    EXPECT_EQ(json["media_file"], "동영상.wmv");
    EXPECT_EQ(json["media_location"], "Local");
    // Never set above, so this is the writer's default size.
    EXPECT_EQ(json["page_size"], QJsonArray({800, 600}));
    EXPECT_EQ(json["logo"], 1);
    EXPECT_EQ(json["panel_picture"], "panel.jpg");
    EXPECT_EQ(json["instructor"], "홍길동");
    EXPECT_EQ(json["course"], "강좌");
    EXPECT_EQ(json["subject"], "과목 \"따옴표\"");
    EXPECT_EQ(json["page_count"], 3);
    const QJsonArray contents = json["contents"].toArray();
    ASSERT_EQ(contents.size(), 2);
    EXPECT_EQ(contents[0]["text"], "첫 장");
    EXPECT_EQ(contents[0].toObject()["children"].toArray()[1].toObject()["page"], 2);
    EXPECT_EQ(contents[1]["children"], QJsonArray());

    const QJsonArray pages = json["pages"].toArray();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0]["page"], 1);
    EXPECT_EQ(pages[0]["size"], QJsonArray({800, 600}));
    EXPECT_EQ(pages[0]["page_version"].toDouble(), 1.07);
    // The missing page keeps its place with no rows, so index n - 1 is still page n.
    EXPECT_EQ(pages[1]["rows"], QJsonArray());
    EXPECT_EQ(pages[2]["page_version"].toDouble(), 1.06);
    const QJsonArray rows = pages[0]["rows"].toArray();
    // The page object's own row comes first, then one for each kind.
    ASSERT_EQ(rows.size(), 1 + static_cast<int>(std::size(test::kObjectKinds)));
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first["number"], "1");
    EXPECT_EQ(first["time"], "00:00:00.0");
    EXPECT_EQ(first["kind"], 6);
    EXPECT_EQ(first["name"], "새 페이지");
    EXPECT_EQ(first["fill_color"], -1);
    EXPECT_EQ(first["line_color"], 0);
    EXPECT_EQ(first["rect"], QJsonArray({0, 0, 0, 0}));
    EXPECT_EQ(first["link_size"], QJsonArray({0, 0}));
    EXPECT_EQ(first["enabled"], true);
    for (const char* key : {"event", "description", "file", "link"}) EXPECT_EQ(first[key], "") << key;
    EXPECT_EQ(first["line_width"], 0);
    EXPECT_EQ(first["line_style"], 0);
    EXPECT_EQ(first["page_link"], 0);
    EXPECT_FALSE(first.contains("rtf"));

    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const int kind = row["kind"].toInt();
        // These keys must appear on their own kind of row and be absent, not empty, on the others.
        EXPECT_EQ(row.contains("rtf"), kind == 1) << kind;
        EXPECT_EQ(row.contains("points"), kind == 9) << kind;
        EXPECT_EQ(row.contains("quiz"), kind == 16) << kind;
        if (kind == 6) continue;
        EXPECT_EQ(row["enabled"], kind != 3);
        EXPECT_EQ(row["name"], QString("개체 %1").arg(kind));
        // Many expected values include the kind, so a field taken from another row would be
        // caught. Kind 7, for example, must have the rect 17, -20, 300, 407.
        EXPECT_EQ(row["fill_color"], 0x00112233 + kind);
        EXPECT_EQ(row["line_color"], -1);
        EXPECT_EQ(row["rect"], QJsonArray({10 + kind, -20, 300, 400 + kind}));
        EXPECT_EQ(row["file"], QString("그림\\사진%1.jpg").arg(kind));
        EXPECT_EQ(row["link_size"], QJsonArray({640, 480}));
        EXPECT_EQ(row["line_style"], 2);
        EXPECT_EQ(row["page_link"], 5);
        if (kind == 1) {
            // The text has a zero character in the middle, and what follows it must survive. It is
            // added as a QChar because a literal would end there.
            EXPECT_EQ(row["rtf"], QString::fromUtf8("{\\rtf1\\ansi 한글 텍스트}") + QChar(0) + "tail");
        }
        if (kind == 9) {
            EXPECT_EQ(row["scale"], QJsonArray({10, 20}));
            EXPECT_EQ(row["points"], QJsonArray({QJsonArray{1, 2}, QJsonArray{-3, 4}, QJsonArray{50, 60}}));
        }
        if (kind == 16) {
            const QJsonObject quiz = row["quiz"].toObject();
            EXPECT_EQ(quiz["kind"], 2);
            EXPECT_EQ(quiz["choice_code"], 1);
            EXPECT_EQ(quiz["correct"], QJsonArray({0, 1, 0, 1, 0}));
            EXPECT_EQ(quiz["true_false"], 1);
            EXPECT_EQ(quiz["explanation"], "해설입니다");
            EXPECT_EQ(quiz["question"], "질문은?");
            // Empty answers and choices keep their places, so the positions still match the list
            // of correct ones.
            EXPECT_EQ(quiz["answers"], QJsonArray({"a", "", "답", "d"}));
            EXPECT_EQ(quiz["choices"], QJsonArray({"1", "2", "셋", "4", ""}));
        }
    }
    // The whole array is compared, so this also shows that nothing else was complained about, such
    // as Page3.qvo or a row of page 1.
    EXPECT_EQ(
        json["messages"],
        QJsonArray(
            {QString("화일 %1/page2.qvo을(를) 열지 못하였습니다.").arg(QDir(dir_.path()).absolutePath())}));
    // Nothing was deleted.
    for (const char* name : {"lecture.qlv", "page1.qvo", "Page3.qvo"})
        EXPECT_TRUE(QFileInfo::exists(dir_.filePath(name))) << name;
}

TEST_F(InspectTest, RefusesMalformedAndMissingFiles) {
    // Five bytes, too few for a lecture. Stdout must stay empty, so that a script never takes half
    // a document for a result.
    test::WriteFile(dir_.filePath("bad.qlv"), QByteArray("short"));
    ToolRun run = Inspect({dir_.filePath("bad.qlv")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(run.err).contains("강의 파일이 손상되었습니다.")) << run.err.toStdString();

    run = Inspect({dir_.filePath("none.qlv")});
    EXPECT_EQ(run.exitCode, 1);
    // No file name is a wrong command line, which exits with 2, unlike a file that cannot be read.
    run = Inspect({});
    EXPECT_EQ(run.exitCode, 2);
}

// The writer makes a valid page with one row, which is then patched by hand. The patched offset
// depends on the layout the writer produces, so a change there has to be followed here.
TEST_F(InspectTest, AnUnknownKindIsAMessageAndThePageKeepsItsFirstRows) {
    LectureFileWriter lecture;
    lecture.pageCount = 1;
    ASSERT_TRUE(lecture.WriteTo(dir_.filePath("l.qlv")));
    PageFileWriter page;
    page.Add<CPageObject>();
    QByteArray bytes = page.Bytes();
    bytes[16 + 14 + 40] = 2;  // a second row ...
    // Sixteen zero bytes, then the little-endian numbers 1 and 4, the last being the kind. Lengths
    // are passed because the literals contain zeros. The file ends right after the kind, so the
    // reader has nothing of that row left to read.
    for (int i = 0; i < 4; ++i) bytes.append(QByteArray("\0\0\0\0", 4));
    bytes.append(QByteArray("\1\0\0\0\4\0\0\0", 8));  // ... of kind 4
    test::WriteFile(dir_.filePath("page1.qvo"), bytes);
    const ToolRun run = Inspect({dir_.filePath("l.qlv")});
    // An unknown kind is not a failure of the command: the exit code stays 0, and the row read
    // before it is still printed.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json["pages"].toArray()[0].toObject()["rows"].toArray().size(), 1);
    EXPECT_EQ(json["messages"], QJsonArray({"could not recognize object"}));
}

}  // namespace
}  // namespace halvio
