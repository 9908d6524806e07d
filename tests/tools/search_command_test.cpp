// Runs the built `halvio search` and the index part of `halvio inspect` on a lecture made with the
// writers.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/codepage.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/quiz_object.h"
#include "player/document/text_object.h"
#include "test_support.h"

namespace halvio {
namespace {

// The word 광합성 stands in three places: a text box on page 1, a contents entry for page 2 and a
// quiz on page 2. One query therefore gives one hit from each source.
class SearchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        LectureFileWriter lecture;
        lecture.pageCount = 2;
        // The entry points to page 2, so its hit is reported there, on row 0.
        lecture.contents = {{Utf8ToCp949("광합성의 원리"), 2, {}}};
        ASSERT_TRUE(lecture.WriteTo(dir_.filePath("lecture.qlv")));
        PageFileWriter first;
        first.Add<CPageObject>();
        auto& text = first.Add<CTextObject>("00:00:05.0");
        // {\v ...} marks hidden text in RTF. The word 비밀 is there to show that search and index
        // leave it out.
        text.SetRtf(Utf8ToCp949("{\\rtf1\\ansi\\ansicpg949 잎에서 일어나는 광합성{\\v 비밀}}"));
        text.record().rect = {10, 20, 400, 120};
        ASSERT_TRUE(first.WriteTo(dir_.filePath("page1.qvo")));
        PageFileWriter second;
        // The page object's own time, which the contents hit prints.
        second.Add<CPageObject>("00:01:00.0");
        auto& quiz = second.Add<CQuizObject>("00:01:30.5");
        QuizData q;
        q.question = Utf8ToCp949("광합성에 필요한 것은?");
        quiz.SetQuiz(q);
        ASSERT_TRUE(second.WriteTo(dir_.filePath("page2.qvo")));
    }

    test::ToolRun Run(const QStringList& args) { return test::RunTool("halvio", args); }
    QString Lecture() const { return dir_.filePath("lecture.qlv"); }

    QTemporaryDir dir_;
};

TEST_F(SearchCommandTest, PrintsOneHitALine) {
    // The query holds only first consonants; each matches a syllable that begins with it, so ㄱㅎㅅ
    // finds 광합성.
    const test::ToolRun run = Run({"search", Lecture(), "ㄱㅎㅅ"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The fields are page, time, row, source and text, parted by tabs. Rows count from 0, pages
    // from 1.
    EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("1\t00:00:05.0\t1\ttext\t잎에서 일어나는 광합성\n"
                                                         "2\t00:01:00.0\t0\tcontents\t광합성의 원리\n"
                                                         "2\t00:01:30.5\t1\tquiz\t광합성에 필요한 것은?\n"));
    const test::ToolRun none = Run({"search", Lecture(), "비밀"});
    // Finding nothing is a success with empty output, not an error.
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(none.out.isEmpty());
}

TEST_F(SearchCommandTest, PrintsJson) {
    // Whole syllables and a lone first consonant may be mixed in one query.
    const test::ToolRun run = Run({"search", Lecture(), "광합ㅅ", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(json["query"], "광합ㅅ");
    const QJsonArray hits = json["hits"].toArray();
    ASSERT_EQ(hits.size(), 3);
    const QJsonObject first = hits[0].toObject();
    EXPECT_EQ(first["page"], 1);
    EXPECT_EQ(first["row"], 1);
    EXPECT_EQ(first["ms"], 5000);
    EXPECT_EQ(first["source"], "text");
    EXPECT_EQ(first["rect"], QJsonArray({10, 20, 400, 120}));
    EXPECT_EQ(first["text"], "광합성");
    // Start and length in characters: 잎에서 일어나는 and its two spaces fill positions 0 to 8, so the
    // word starts at 9 and is 3 long.
    EXPECT_EQ(first["hit"], QJsonArray({9, 3}));
    // A contents entry has no place on the page, so its rectangle is an empty array.
    EXPECT_EQ(hits[1].toObject()["rect"], QJsonArray());
}

TEST_F(SearchCommandTest, RefusesWhatItCannotSearch) {
    EXPECT_EQ(Run({"search", Lecture()}).exitCode, 2);
    // With the option taken away only the lecture is left, so the query is missing here too.
    EXPECT_EQ(Run({"search", "--json", Lecture()}).exitCode, 2);
    EXPECT_EQ(Run({"search", dir_.filePath("none.KOB"), "광"}).exitCode, 1);
}

TEST_F(SearchCommandTest, InspectShowsTheIndexTextsOfEachRow) {
    const test::ToolRun run = Run({"inspect", Lecture()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray pages = QJsonDocument::fromJson(run.out).object()["pages"].toArray();
    const QJsonArray first = pages[0].toObject()["rows"].toArray();
    EXPECT_EQ(first[0].toObject()["index"], QJsonArray());
    EXPECT_EQ(first[1].toObject()["index"], QJsonArray({"잎에서 일어나는 광합성"}));
    const QJsonArray second = pages[1].toObject()["rows"].toArray();
    // The contents title is listed under the page object of the page it points to. On page 1,
    // which has no entry, that row's list is empty.
    EXPECT_EQ(second[0].toObject()["index"], QJsonArray({"광합성의 원리"}));
    EXPECT_EQ(second[1].toObject()["index"], QJsonArray({"광합성에 필요한 것은?"}));
}

}  // namespace
}  // namespace halvio
