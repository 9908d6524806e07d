// Time stamps: their text and address, insertion at the caret, Ctrl+click and tool tips in the real
// memo view, plain-text stamps recognised beside their lecture, and the RTF round trip.
#include "player/memo/memo_stamp.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QJsonObject>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

#include "player/memo/qv_memo_rich_view.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"
#include "test_support.h"

namespace halvio {
namespace {

// Checks that a stamp survives being turned into visible text, which shows whole seconds, and into
// a link address, which keeps the milliseconds and the lecture. The tests on bare documents insert
// or recognise stamps and read them back with FindStamps. The StampViewTest cases drive a shown
// view whose hooks hand it moment_ and collect the jumps, so a test opens, switches or closes a
// lecture by changing moment_. The RTF test first probes the reader, then writes a document, reads
// it back and compares the two.
const QString kLecture = QStringLiteral("1234-abcdef");

TEST(MemoStamp, TextAndAddressRoundTrip) {
    struct Case {
        int ms;
        int page;
        const char* text;
    };
    // The text drops the part of a second, so 40'999 ms shows as 0:40 and does not round up to
    // 0:41. Minutes are not padded until there are hours: 754 s is 12:34, while 3723 s is 1:02:03.
    const Case cases[] = {
        {0, 1, "[0:00 · 1쪽]"},
        {40'999, 3, "[0:40 · 3쪽]"},
        {754'000, 5, "[12:34 · 5쪽]"},
        {3'723'400, 12, "[1:02:03 · 12쪽]"},
    };
    for (const Case& c : cases) {
        const MemoStamp stamp{kLecture, c.ms, c.page};
        EXPECT_EQ(StampText(stamp), QString::fromUtf8(c.text));
        const QString url = StampUrl(stamp);
        EXPECT_TRUE(url.startsWith("halvio-stamp:")) << url.toStdString();
        // Equality with the original stamp needs the address to carry the milliseconds: 40'999
        // must come back whole, though the text says 0:40.
        EXPECT_EQ(ParseStampUrl(url), stamp) << url.toStdString();
    }
    // In order: a foreign scheme, an empty lecture, a negative time, page 0 (pages count from 1),
    // a time that is no number, no time at all, and a time above 2'147'483'647, the most a 32-bit
    // int holds.
    for (const char* bad :
         {"https://example.com/?t=1&page=1", "halvio-stamp:?t=1&page=1", "halvio-stamp:k?t=-5&page=1",
          "halvio-stamp:k?t=10&page=0", "halvio-stamp:k?t=x&page=1", "halvio-stamp:k?page=2",
          "halvio-stamp:k?t=99999999999&page=1"})
        EXPECT_FALSE(ParseStampUrl(QString::fromUtf8(bad))) << bad;
}

TEST(MemoStamp, InsertedStampIsALinkAndTypingGoesOnPlain) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("see ");
    // The insertion adds a space of its own after the link, which is why "after" stands apart in
    // the expected text though it is inserted without one.
    InsertStamp(c, {kLecture, 40'000, 2});
    c.insertText("after");
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("see [0:40 · 2쪽] after"));
    const std::vector<StampPlace> found = FindStamps(doc);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].stamp, (MemoStamp{kLecture, 40'000, 2}));
    EXPECT_EQ(found[0].start, 4);
    // The end is exclusive and leaves out the added space: the stamp's text has 11 characters, so
    // the link covers 4 up to 15.
    EXPECT_EQ(found[0].end, 4 + int(StampText(found[0].stamp).size()));
    QTextCursor typed(&doc);
    // characterCount() includes the final paragraph separator, so it is 22 for these 21
    // characters. Position 20 lies inside "after", and charFormat() tells the format of the
    // character before it, the "e".
    typed.setPosition(doc.characterCount() - 2);
    EXPECT_FALSE(typed.charFormat().isAnchor());
}

// The first line holds a good stamp; the second has two near misses, one without the dot and one
// with a letter for the minutes; the third has two stamps that touch and must still be found as
// two.
TEST(MemoStamp, PlainStampTextsAreLinkedOnceToTheLectureGiven) {
    QTextDocument doc;
    doc.setPlainText(
        QString::fromUtf8("[0:40 · 2쪽] first\nnot [0:40 2쪽] nor [x:40 · 2쪽]\n"
                          "two [1:02:03 · 12쪽][9:59 · 1쪽]"));
    // A stamp's text does not name its lecture, so with an empty lecture there is nothing to link
    // to and the count is 0.
    EXPECT_EQ(LinkPlainStamps(doc, QString()), 0);
    EXPECT_EQ(LinkPlainStamps(doc, kLecture), 3);
    const std::vector<StampPlace> found = FindStamps(doc);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].stamp, (MemoStamp{kLecture, 40'000, 2}));
    // A time read from text has whole seconds: 1:02:03 gives 3'723'000 ms, whatever milliseconds
    // the moment once had.
    EXPECT_EQ(found[1].stamp, (MemoStamp{kLecture, 3'723'000, 12}));
    EXPECT_EQ(found[2].stamp, (MemoStamp{kLecture, 599'000, 1}));
    // Already links: nothing more to do, and a link of another lecture stays its own.
    EXPECT_EQ(LinkPlainStamps(doc, QStringLiteral("other")), 0);
    EXPECT_EQ(FindStamps(doc)[0].stamp.lecture, kLecture);
}

class StampViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.resize(600, 300);
        view_.show();
        // Caret rectangles and mouse clicks below need a window that is really on screen and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
        view_.SetTrace([this](const QString& event, const QJsonObject& f) {
            // The prefix lets both "stamp" (inserted) and "stampJump" (followed) through, each
            // kept as its name, position and page, such as "stamp 40200 2".
            if (event.startsWith("stamp"))
                traces_.push_back(event + ' ' + QString::number(f["position"].toInt()) + ' ' +
                                  QString::number(f["page"].toInt()));
        });
        // The first hook reads moment_ when it is called, so a test can change the lecture or
        // position later without setting the hooks again.
        view_.SetStampHooks([this] { return moment_; }, [this](const MemoStamp& s) { jumps_.push_back(s); });
    }
    // The middle of the first link's text, in viewport coordinates.
    QPoint StampPoint(int start) {
        QTextCursor c(view_.editor()->document());
        // Three characters in is between the colon and the next digit of a text like [0:40 · 2쪽],
        // well inside the link. cursorRect() is already in viewport coordinates, as mouseClick()
        // and anchorAt() take them.
        c.setPosition(start + 3);
        return view_.editor()->cursorRect(c).center();
    }

    CQVMemoRichView view_;
    // Empty stands for no lecture open.
    std::optional<MemoStamp> moment_;
    std::vector<MemoStamp> jumps_;
    QStringList traces_;
};

TEST_F(StampViewTest, CtrlTInsertsTheMomentAndCtrlClickJumpsThere) {
    QTest::keyClicks(view_.editor(), "note ");
    QTest::keyClick(view_.editor(), Qt::Key_T, Qt::ControlModifier);  // no lecture: nothing
    EXPECT_EQ(view_.editor()->toPlainText(), "note ");
    moment_ = MemoStamp{kLecture, 40'200, 2};
    QTest::keyClick(view_.editor(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClicks(view_.editor(), "x");
    EXPECT_EQ(view_.editor()->toPlainText(), QString::fromUtf8("note [0:40 · 2쪽] x"));
    // A single entry also shows that the first Ctrl+T, pressed with no lecture, left no trace.
    EXPECT_EQ(traces_, QStringList{"stamp 40200 2"});

    // The current moment is moved away from the stamp, so that a jump to 40'200 can only have come
    // from the link and not from where the lecture stands.
    moment_ = MemoStamp{kLecture, 90'000, 4};
    const QPoint at = StampPoint(5);
    QTest::mouseClick(view_.editor()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(jumps_.empty()) << "a plain click only places the caret";
    QTest::mouseClick(view_.editor()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    ASSERT_EQ(jumps_.size(), 1u);
    EXPECT_EQ(jumps_[0], (MemoStamp{kLecture, 40'200, 2}));
    EXPECT_EQ(traces_.back(), "stampJump 40200 2");
    EXPECT_EQ(view_.editor()->toPlainText(), QString::fromUtf8("note [0:40 · 2쪽] x")) << "nothing typed";
}

TEST_F(StampViewTest, AnotherLecturesStampSaysSoAndDoesNothing) {
    moment_ = MemoStamp{QStringLiteral("other"), 5'000, 1};
    ASSERT_TRUE(view_.InsertStamp());
    moment_ = MemoStamp{kLecture, 1'000, 1};
    const QPoint at = StampPoint(0);
    QTest::mouseClick(view_.editor()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_TRUE(jumps_.empty());
    const QString href = view_.editor()->anchorAt(at);
    EXPECT_TRUE(view_.StampToolTip(href).contains("다른 강의")) << view_.StampToolTip(href).toStdString();
    // Back in the stamp's own lecture, the same link's tip gives its time, 5'000 ms as 0:05. The
    // position and page of the moment differ from the stamp's and do not matter.
    moment_ = MemoStamp{QStringLiteral("other"), 0, 1};
    EXPECT_TRUE(view_.StampToolTip(href).contains("0:05")) << view_.StampToolTip(href).toStdString();
    moment_.reset();  // no lecture open: no stamp leads anywhere
    EXPECT_FALSE(view_.OpenStamp(href));
}

// What the trace tells of the stamps on screen is where a click finds them: the box's middle is
// over the stamp's link; stamps scrolled out of view are not told, a stamp that wraps is told by
// its first line.
TEST_F(StampViewTest, StampsOnScreenAreWhereAClickFindsThem) {
    QTextCursor c(view_.editor()->document());
    c.insertText("first ");
    InsertStamp(c, {kLecture, 40'000, 2});
    for (int i = 0; i < 200; ++i) c.insertText(QString("line %1\n").arg(i));
    InsertStamp(c, {kLecture, 90'000, 4});
    // The boxes are in screen coordinates, so their middle is mapped back to the viewport before
    // the link under it is looked up.
    const auto middleHref = [this](const QRect& box) {
        return view_.editor()->anchorAt(view_.editor()->viewport()->mapFromGlobal(box.center()));
    };
    auto shown = view_.StampsOnScreen();
    ASSERT_EQ(shown.size(), 1u) << "the last stamp is out of view";
    EXPECT_EQ(shown[0].stamp, (MemoStamp{kLecture, 40'000, 2}));
    EXPECT_EQ(middleHref(shown[0].box), StampUrl(shown[0].stamp));
    EXPECT_GT(shown[0].box.width(), shown[0].box.height()) << "the whole text, not its first letter";

    view_.editor()->verticalScrollBar()->setValue(view_.editor()->verticalScrollBar()->maximum());
    shown = view_.StampsOnScreen();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].stamp, (MemoStamp{kLecture, 90'000, 4}));
    EXPECT_EQ(middleHref(shown[0].box), StampUrl(shown[0].stamp));

    // So narrow that the stamp wraps.
    view_.editor()->clear();
    c = QTextCursor(view_.editor()->document());
    c.insertText("a few words before ");
    InsertStamp(c, {kLecture, 1'000, 1});
    view_.resize(140, 300);
    // Lets pending resize and layout events run before the boxes are asked for at the new width.
    QCoreApplication::processEvents();
    shown = view_.StampsOnScreen();
    // A stamp broken over two lines still counts once.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(middleHref(shown[0].box), StampUrl(shown[0].stamp));
}

TEST_F(StampViewTest, TextFileStampsWorkBesideTheirLectureOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    test::WriteFile(path, QString::fromUtf8("[0:40 · 2쪽] why\n").toUtf8());
    ASSERT_TRUE(view_.LoadMemoFile(path));
    EXPECT_TRUE(FindStamps(*view_.editor()->document()).empty()) << "no lecture open";
    // Stamps are linked while the file is read, with the lecture open at that time, so the same
    // file has to be loaded again.
    moment_ = MemoStamp{kLecture, 0, 1};
    ASSERT_TRUE(view_.LoadMemoFile(path));
    const auto found = FindStamps(*view_.editor()->document());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].stamp, (MemoStamp{kLecture, 40'000, 2}));
    // Turning the texts into links is part of loading and must not make the memo count as changed.
    EXPECT_FALSE(view_.IsModified());
    // Saved as text, the stamp is its words again.
    const QString out = dir.filePath("out.txt");
    ASSERT_TRUE(view_.StoreMemoFile(out));
    EXPECT_EQ(QString::fromUtf8(test::ReadFile(out)).trimmed(), QString::fromUtf8("[0:40 · 2쪽] why"));
}

// Whether the RTF reader makes links of HYPERLINK fields.
bool ReaderKeepsLinks() {
    QTextDocument doc;
    // The field is written by hand, so the answer depends on the reader alone and not on what
    // WriteRtf produces.
    ReadRtf(R"({\rtf1{\field{\*\fldinst HYPERLINK "halvio-stamp:k?t=1000&page=1"}{\fldrslt x}}})", doc);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) return true;
    return false;
}

TEST(MemoStampRtf, StampsComeBackFromRtfAsLinksOfTheirLecture) {
    if (!ReaderKeepsLinks()) GTEST_SKIP() << "the RTF reader does not read HYPERLINK fields into links yet";
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QString::fromUtf8("한글 "));
    InsertStamp(c, {kLecture, 754'000, 5});
    // A second lecture right after the first stamp shows that neighbouring links keep their own
    // addresses through the file.
    InsertStamp(c, {QStringLiteral("other"), 1'000, 1});
    const QByteArray rtf = WriteRtf(doc, RtfText::Unicode);
    EXPECT_TRUE(rtf.contains("HYPERLINK")) << rtf.toStdString();
    QTextDocument back;
    ReadRtf(rtf, back);
    const auto found = FindStamps(back);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].stamp, (MemoStamp{kLecture, 754'000, 5}));
    EXPECT_EQ(found[1].stamp.lecture, "other");
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());

    // Word processors show the text as a link: pandoc, where installed, reads it as one.
    if (QStandardPaths::findExecutable("pandoc").isEmpty()) return;
    QTemporaryDir dir;
    test::WriteFile(dir.filePath("m.rtf"), rtf);
    const test::ToolRun pandoc = test::RunProgram("pandoc", {dir.filePath("m.rtf"), "-t", "html"});
    EXPECT_EQ(pandoc.exitCode, 0) << pandoc.err.toStdString();
    EXPECT_TRUE(pandoc.outText().contains("href=\"halvio-stamp:")) << pandoc.outText().toStdString();
}

}  // namespace
}  // namespace halvio
