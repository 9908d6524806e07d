/*
 * Checks the search index of a lecture, from page files on disk to hits with their page, row, time
 * and rectangle. Each test writes its pages into a temporary folder, opens them as a document,
 * collects the searchable places from it and builds the index from those. That order matters,
 * since opening reads what was written before. The last test builds through the background builder
 * and has to run the event loop to receive the result.
 */
#include "player/search/lecture_index.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/quiz_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/web_object.h"
#include "player/richtext/text_limits.h"
#include "player/search/index_builder.h"
#include "test_support.h"

namespace halvio {
namespace {

// The whole RTF is converted to CP949, the code page its header declares, so Korean letters stand
// in it as raw bytes and not as escapes.
std::string Rtf(const char* utf8Body) {
    return Utf8ToCp949(
        std::string("{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0\\fnil\\fcharset129 Gulim;}}\\f0 ") + utf8Body +
        "}");
}

class LectureIndexTest : public ::testing::Test {
protected:
    static LectureState Lecture() {
        LectureState lecture;
        lecture.version = kLargestSupportedLectureVersion;
        return lecture;
    }

    void SetUp() override { folder_ = dir_.path(); }

    CTextObject& AddText(PageFileWriter& page, const char* time, const char* body,
                         PageRect rect = {10, 20, 410, 220}, bool enabled = true) {
        auto& text = page.Add<CTextObject>(time, enabled);
        text.SetRtf(Rtf(body));
        text.record().rect = rect;
        return text;
    }

    // The page files must already be in folder_. Contents entries name their page counting from 1.
    void Open(int pageCount, const std::vector<ContentsEntry>& contents = {}) {
        CollectedMessages messages;
        doc_.OpenPages(folder_, pageCount, Lecture(), &messages);
        index_.Build(CLectureIndex::Collect(doc_, contents), folder_);
    }

    // "page:row:hit" of every hit.
    std::vector<std::string> Hits(const char* query) const {
        // Place counts pages from 0, hence the + 1. The hit is cut from the indexed text, not
        // copied from the query, so a search by initial consonants shows the word it matched.
        std::vector<std::string> out;
        for (const CLectureIndex::Hit& h : index_.Find(CSearchQuery(QString::fromUtf8(query)))) {
            const CLectureIndex::Place& p = index_.place(h.entry);
            out.push_back(std::to_string(p.page + 1) + ":" + std::to_string(p.row) + ":" +
                          index_.text(h.entry).mid(h.start, h.length).toString().toStdString());
        }
        return out;
    }

    // Declared first, so destroyed last: the folder is deleted only after doc_ and index_ are
    // gone.
    QTemporaryDir dir_;
    QString folder_;
    CHalvioPlayerDoc doc_;
    CLectureIndex index_;
};

TEST_F(LectureIndexTest, FindsEveryTextAStudentSeesWithItsPlace) {
    PageFileWriter page1;
    page1.Add<CPageObject>("00:00:00.0");
    AddText(page1, "00:00:02.5", "우리 \\b 태양계\\b0 의 행성{\\v 숨은 태양계}");
    AddText(page1, "00:00:03.0", "꺼진 태양계", {0, 0, 100, 100}, false);
    // The link's address is searchable too; it gives the hit at row 3.
    page1.Add<CRectObject>("00:00:04.0").record().link = Utf8ToCp949("http://example.com/태양계.html");
    ASSERT_TRUE(page1.WriteTo(folder_ + "/page1.qvo"));

    PageFileWriter page2;
    page2.Add<CPageObject>("00:01:00.0");
    auto& quiz = page2.Add<CQuizObject>("00:01:10.0");
    QuizData q;
    q.question = Utf8ToCp949("태양에서 가장 가까운 행성은?");
    q.choices = {Utf8ToCp949("수성"), Utf8ToCp949("금성"), "", "", ""};
    q.explanation = Utf8ToCp949("수성은 태양계의 첫 행성이다");
    quiz.SetQuiz(q);
    quiz.record().rect = {5, 5, 50, 50};
    auto& web = page2.Add<CWebObject>("00:01:20.0");
    // The recorded name has a backslash and capitals, while the file below is web/page.html: the
    // lookup has to bridge both.
    web.record().fileName = "Web\\Page.HTML";
    web.record().rect = {100, 100, 300, 300};
    ASSERT_TRUE(page2.WriteTo(folder_ + "/page2.qvo"));
    QDir(folder_).mkpath("web");
    test::WriteFile(folder_ + "/web/page.html", "<body><script>태양계()</script><p>태양계 모형</p></body>");

    // The nested entry points to page 1, so its title is the hit 1:0, ahead of that page's own
    // rows.
    Open(2, {{Utf8ToCp949("태양계 소개"), 2, {{Utf8ToCp949("행성"), 1, {}}}}});

    // Hidden text and the disabled row are not there; the page's contents title comes first.
    EXPECT_EQ(Hits("ㅌㅇㄱ"), (std::vector<std::string>{"1:1:태양계", "1:3:태양계", "2:0:태양계",
                                                        "2:1:태양계", "2:2:태양계"}));
    // Two hits in one row: the first choice and the explanation of the quiz.
    EXPECT_EQ(Hits("수성"), (std::vector<std::string>{"2:1:수성", "2:1:수성"}));
    EXPECT_EQ(Hits("행"), (std::vector<std::string>{"1:0:행", "1:1:행", "2:1:행", "2:1:행"}));
    EXPECT_TRUE(Hits("숨은").empty());
    EXPECT_TRUE(Hits("꺼진").empty());

    const std::vector<CLectureIndex::Hit> hits = index_.Find(CSearchQuery(QStringLiteral("태양계")));
    ASSERT_FALSE(hits.empty());
    const CLectureIndex::Place& box = index_.place(hits[0].entry);
    EXPECT_EQ(box.timeMs, 2500);
    // The record's right and bottom edges count as inside: 410 - 10 + 1 = 401 and 220 - 20 + 1 =
    // 201.
    EXPECT_EQ(box.rect, QRect(10, 20, 401, 201));
    EXPECT_EQ(box.source, CLectureIndex::Source::TextBox);
    qsizetype at = -1;
    // Three characters on either side of the hit. The three before it, counting the space, put the
    // hit at offset 3 of the excerpt.
    EXPECT_EQ(index_.Context(hits[0], 3, &at), QStringLiteral("우리 태양계의 행"));
    EXPECT_EQ(at, 3);
    EXPECT_EQ(index_.place(hits[2].entry).timeMs, 60000);  // a contents title: its page's start
    EXPECT_EQ(index_.place(hits[3].entry).source, CLectureIndex::Source::Quiz);
    EXPECT_EQ(index_.place(hits[4].entry).source, CLectureIndex::Source::WebPage);
    // The second argument caps the number of hits; without it this letter would find more than
    // two.
    EXPECT_EQ(index_.Find(CSearchQuery(QStringLiteral("ㅌ")), 2).size(), 2u);
}

TEST_F(LectureIndexTest, HostileLecturesStayWithinBounds) {
    // A page file for one page of 8,000 and a box holding a word of a million characters.
    PageFileWriter page;
    page.Add<CPageObject>("00:00:00.0");
    // The Korean word added after this one lies a million characters in, far past the limit, so
    // searching for it must find nothing.
    const std::string word(1000000, 'a');
    AddText(page, "00:00:01.0", (word + " 끝").c_str(), {0, 0, 200, 100});
    ASSERT_TRUE(page.WriteTo(folder_ + "/page4000.qvo"));
    QElapsedTimer clock;
    clock.start();
    Open(8000);
    // The box shows at most what TextLimitsForBox lets it hold: so does the index.
    EXPECT_EQ(index_.entryCount(), 1);
    // By the rule of two pixels a character and four a line, this is (200 / 2 + 1) * (100 / 4 + 1)
    // = 2626 characters.
    EXPECT_LE(index_.text(0).size(), TextLimitsForBox(200, 100).maxChars);
    EXPECT_LT(index_.memoryBytes(), 64 * 1024);
    EXPECT_TRUE(Hits("끝").empty());
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST_F(LectureIndexTest, BuilderDeliversOnTheReceiversThreadAndStopsWhenAskedAgain) {
    PageFileWriter page;
    page.Add<CPageObject>("00:00:00.0");
    AddText(page, "00:00:01.0", "광합성");
    ASSERT_TRUE(page.WriteTo(folder_ + "/page1.qvo"));
    CollectedMessages messages;
    doc_.OpenPages(folder_, 1, Lecture(), &messages);

    QObject receiver;
    CIndexBuilder builder;
    std::vector<std::shared_ptr<const CLectureIndex>> delivered;
    auto done = [&](std::shared_ptr<const CLectureIndex> index, qint64) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        delivered.push_back(std::move(index));
    };
    // Collect runs here, on the test's thread; the builder is handed its result and the folder,
    // not doc_.
    builder.Start(CLectureIndex::Collect(doc_, {}), folder_, &receiver, done);
    builder.Start(CLectureIndex::Collect(doc_, {}), folder_, &receiver, done);  // the first is dropped
    QElapsedTimer clock;
    clock.start();
    // The result arrives as an event on this thread, so events must be processed while waiting.
    // The time limit turns a build that never delivers into a failure instead of a hang.
    while (delivered.empty() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // One more round lets a delivery from the dropped build show up before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0]->Find(CSearchQuery(QStringLiteral("ㄱㅎㅅ"))).size(), 1u);
}

}  // namespace
}  // namespace halvio
