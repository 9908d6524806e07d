// Keeping the memo: the snapshot rebuilds the same document, the writer puts whole files in place
// off the UI thread, and the lecture's notes come and go with the lecture, the crash guard with a
// memo of its own.
#include "player/memo/memo_keeper.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <functional>
#include <vector>

#include "platform/ui/ui.h"
#include "player/memo/lecture_notes.h"
#include "player/memo/memo_stamp.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"
#include "test_support.h"

namespace halvio {
namespace {

// Plain, bold, coloured and large runs over several paragraphs, one centred.
void FillFormatted(QTextDocument& doc) {
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontPointSize(15);
    c.insertText(QString::fromUtf8("첫 줄 "));
    c.insertText("bold", bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred);
    c.insertText(QString::fromUtf8("빨간 글"), red);
    c.insertBlock(QTextBlockFormat());
    c.insertText("last");
}

QString Describe(const QTextDocument& doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        out += QString("|a%1:").arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            out += QString("[%1 w%2 %3 %4]")
                       .arg(it.fragment().text())
                       .arg(f.fontWeight())
                       .arg(f.foreground().color().name())
                       .arg(f.fontPointSize());
        }
    }
    return out;
}

TEST(MemoKeeper, SnapshotRebuildsTheDocumentAlsoFromWhatItWalkedBefore) {
    QTextDocument doc;
    FillFormatted(doc);
    SnapshotCache cache;
    doc.documentLayout();  // as the editor's document, it tells its changes
    QObject::connect(&doc, &QTextDocument::contentsChange,
                     [&](int position, int, int added) { cache.Invalidate(doc, position, added); });
    const auto same = [&](const char* after) {
        QTextDocument back;
        RebuildDocument(TakeSnapshot(doc, &cache), back);
        EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << after;
        EXPECT_EQ(Describe(back), Describe(doc)) << after;
    };
    same("the first walk");
    QTextCursor c(&doc);
    c.setPosition(doc.findBlock(doc.characterCount() - 2).position());
    c.insertText("typed ");
    same("typing in the last paragraph");
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontWeight(QFont::Black);
    c.mergeCharFormat(italic);
    same("a format over the first word");
    c.setPosition(doc.begin().next().position() - 1);
    c.deleteChar();  // the first two paragraphs become one
    same("a paragraph end removed");
    c.insertBlock();
    c.insertText("new");
    same("a paragraph added");
}

TEST(MemoKeeper, KeepsWithinTheDelayOfTheFirstChangeAndFlushWaits) {
    QTemporaryDir dir;
    QTextDocument doc;
    CMemoKeeper keeper([&doc] { return &doc; }, nullptr, 60'000);
    std::vector<qint64> kept;
    keeper.SetKeptObserver([&](qint64 bytes, bool ok) {
        EXPECT_TRUE(ok);
        kept.push_back(bytes);
    });
    const QString path = dir.filePath("sub/notes.rtf");
    keeper.Changed();
    EXPECT_FALSE(keeper.pending()) << "nowhere to keep yet";
    keeper.KeepAt(path);
    QTextCursor(&doc).insertText("one");
    keeper.Changed();
    EXPECT_TRUE(keeper.timer()->isActive());
    const int left = keeper.timer()->remainingTime();
    QTest::qWait(20);
    keeper.Changed();  // a later change does not push the keep back
    EXPECT_LE(keeper.timer()->remainingTime(), left);
    keeper.KeepNow();  // what the timer does
    keeper.Flush();
    QTextDocument read;
    ReadRtf(test::ReadFile(path), read);
    EXPECT_EQ(read.toPlainText(), "one");
    ASSERT_TRUE(test::WaitUntil([&] { return kept.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(kept[0], QFileInfo(path).size());

    QTextCursor(&doc).insertText("two ");
    keeper.Changed();
    keeper.Flush();
    ReadRtf(test::ReadFile(path), read);
    EXPECT_EQ(read.toPlainText(), "two one");
    // Only the kept file is left: nothing half written beside it.
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.rtf"});
}

// A memo with a table (one opened from a word processor's file) is kept with its table, not as its
// cells' text in paragraphs.
TEST(MemoKeeper, AMemoWithATableIsKeptWithIt) {
    QTemporaryDir dir;
    QTextDocument doc;
    CMemoKeeper keeper([&doc] { return &doc; }, nullptr, 60'000);
    const QString path = dir.filePath("notes.rtf");
    keeper.KeepAt(path);
    QTextCursor c(&doc);
    c.insertText("before");
    QTextTable* table = c.insertTable(2, 2);
    const QStringList cells = {"가", "나", "다", "라"};
    for (int i = 0; i < 4; ++i) table->cellAt(i / 2, i % 2).firstCursorPosition().insertText(cells[i]);
    keeper.Changed();
    keeper.Flush();

    QTextDocument read;
    ASSERT_TRUE(ReadRtf(test::ReadFile(path), read));
    QTextTable* back = nullptr;
    for (QTextFrame* frame : read.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame)) back = t;
    ASSERT_NE(back, nullptr) << read.toPlainText().toStdString();
    ASSERT_EQ(back->rows(), 2);
    ASSERT_EQ(back->columns(), 2);
    for (int i = 0; i < 4; ++i) {
        QTextCursor cell = back->cellAt(i / 2, i % 2).firstCursorPosition();
        cell.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        EXPECT_EQ(cell.selectedText(), cells[i]);
    }
    EXPECT_TRUE(read.toPlainText().startsWith("before"));
}

// Short paragraphs, every third word bold, in a document that tells its changes (as an editor's
// does) and lays out lazily.
void FillParagraphs(QTextDocument& doc, int paragraphs) {
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int i = 0; i < paragraphs; ++i) {
        c.insertText(QString("para %1 ").arg(i));
        c.insertText("word", i % 3 ? QTextCharFormat() : bold);
        c.insertBlock();
    }
}

// A memo that opens is walked while the window is idle, and typed into meanwhile: edits before,
// across and after where the walk stands must all reach the keep. Once the walk of a memo is done,
// its first keep walks only the paragraph that changed.
TEST(MemoKeeper, AMemoIsWalkedWhileIdleEditsMeanwhileAreKeptAndTheFirstKeepWalksOnlyTheChange) {
    QTemporaryDir dir;
    QTextDocument doc;
    FillParagraphs(doc, 20000);  // the walk takes many slices even in a fast build
    QTextDocument* shown = &doc;
    CMemoKeeper keeper([&shown] { return shown; }, nullptr, 60'000);
    const QString path = dir.filePath("kept.rtf");
    keeper.KeepAt(path);
    ASSERT_FALSE(keeper.prepared());
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    const auto at = [&doc](double part) { return int(part * (doc.characterCount() - 1)); };
    const std::vector<std::function<void()>> edits = {
        [&] { QTextCursor(&doc).insertText("x"); },
        [&] {
            QTextCursor c(&doc);
            c.movePosition(QTextCursor::End);
            c.insertText("y");
        },
        [&] {
            QTextCursor c(&doc);
            c.setPosition(at(0.5));
            c.insertBlock();
        },
        [&] {
            QTextCursor c(&doc);
            c.setPosition(doc.findBlock(at(0.75)).position() - 1);
            c.deleteChar();  // two paragraphs become one
        },
        [&] {
            QTextCursor c(&doc);
            c.setPosition(at(0.3));
            c.setPosition(at(0.3) + 40, QTextCursor::KeepAnchor);
            c.mergeCharFormat(red);
        },
        [&] {
            QTextCursor c(&doc);
            c.setPosition(at(0.6));
            c.setPosition(at(0.6) + 60, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        },
        [&] { doc.undo(); },
    };
    int passes = 0;
    while (!keeper.prepared()) {
        QCoreApplication::processEvents();
        edits[size_t(passes++) % edits.size()]();
    }
    EXPECT_GE(passes, 3) << "the walk was not spread over several passes";
    keeper.Changed();
    keeper.Flush();
    EXPECT_EQ(test::ReadFile(path), WriteRtf(doc, RtfText::Unicode));

    // Another memo opens and is left alone while it is walked.
    QTextDocument next;
    FillParagraphs(next, 2000);
    shown = &next;
    keeper.KeepAt(path);
    while (!keeper.prepared()) QCoreApplication::processEvents();
    QTextCursor c(&next);
    c.setPosition(next.findBlock(next.characterCount() / 2).position());
    c.insertText("z");
    const qint64 walked = keeper.cache().walked();
    keeper.Changed();
    keeper.Flush();
    EXPECT_EQ(keeper.cache().walked() - walked, 1);
    EXPECT_EQ(test::ReadFile(path), WriteRtf(next, RtfText::Unicode));
}

class LectureNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.filePath("notes");
        view_.SetStampHooks(
            [this]() -> std::optional<MemoStamp> {
                if (notes_->lecture().isEmpty()) return std::nullopt;
                return MemoStamp{notes_->lecture(), 1000, 1};
            },
            nullptr);
        notes_ = std::make_unique<CLectureNotes>(&view_, folder_, 60'000);
    }
    void Type(const QString& text) { QTest::keyClicks(view_.editor(), text); }
    QString Kept(const QString& path) {
        QTextDocument doc;
        ReadRtf(test::ReadFile(path), doc);
        return doc.toPlainText();
    }

    QTemporaryDir dir_;
    QString folder_;
    UiScript ui_;
    CQVMemoRichView view_;
    std::unique_ptr<CLectureNotes> notes_;
};

TEST_F(LectureNotesTest, NotesComeAndGoWithTheirLecture) {
    notes_->SetLecture("A");
    Type("about A");
    EXPECT_TRUE(notes_->KeepsNotes());
    notes_->SetLecture("B");  // A closes, B opens: A's notes are kept and leave the screen
    EXPECT_EQ(Kept(notes_->NotesPath("A")), "about A");
    EXPECT_TRUE(view_.editor()->document()->isEmpty());
    Type("about B");
    notes_->SetLecture(QString());
    EXPECT_EQ(Kept(notes_->NotesPath("B")), "about B");
    EXPECT_FALSE(notes_->KeepsNotes());
    Type("no lecture");
    ui_.QueueMessage(MsgAnswer::No);
    notes_->SetLecture("A");  // typed without a lecture: asked before A's notes replace it
    EXPECT_EQ(ui_.messageTexts(), QStringList{"변경 사항을 저장하시겠습니까?"});
    EXPECT_EQ(view_.editor()->toPlainText(), "about A");
    EXPECT_FALSE(view_.IsModified());
}

TEST_F(LectureNotesTest, KeptStampTextsAreTheLecturesStamps) {
    QDir().mkpath(folder_);
    // Kept as text, as a writer without links would keep a stamp.
    test::WriteFile(notes_->NotesPath("A"),
                    QString::fromUtf8("{\\rtf1 see [0:40 \\u183? 2\\u51901?]}").toUtf8());
    notes_->SetLecture("A");
    const auto found = FindStamps(*view_.editor()->document());
    ASSERT_EQ(found.size(), 1u) << view_.editor()->toPlainText().toStdString();
    EXPECT_EQ(found[0].stamp, (MemoStamp{"A", 40'000, 2}));
}

TEST_F(LectureNotesTest, AMemoWithItsOwnFileIsGuardedUntilSavedAndOfferedAfterACrash) {
    const QString file = dir_.filePath("own.rtf");
    Type("mine");
    UiAnswer save;
    save.path = file;
    ui_.Queue(save);
    ASSERT_TRUE(view_.SaveMemo());
    notes_->SetLecture("A");
    EXPECT_FALSE(notes_->KeepsNotes());
    Type(" more");
    notes_->Flush();
    EXPECT_EQ(Kept(notes_->GuardPath("A")), "mine more");
    EXPECT_FALSE(QFile::exists(notes_->NotesPath("A"))) << "the lecture's notes are untouched";

    // The player dies here. The next run offers what the guard holds, bound to the memo's file.
    const QByteArray guard = test::ReadFile(notes_->GuardPath("A"));
    notes_.reset();
    CQVMemoRichView next;
    CLectureNotes again(&next, folder_, 60'000);
    ui_.Clear();
    ui_.QueueMessage(MsgAnswer::Yes);
    again.SetLecture("A");
    ASSERT_EQ(ui_.messageTexts().size(), 1);
    EXPECT_TRUE(ui_.messageTexts()[0].contains(file));
    EXPECT_EQ(next.editor()->toPlainText(), "mine more");
    EXPECT_EQ(next.filePath(), file);
    EXPECT_TRUE(next.IsModified());
    EXPECT_FALSE(QFile::exists(again.GuardPath("A"))) << "offered once";

    // Saved, the guard goes; a normal end removes what this run guarded.
    next.editor()->textCursor().insertText("!");
    again.keeper().KeepNow();
    again.Flush();
    EXPECT_TRUE(QFile::exists(again.GuardPath("A")));
    ui_.Queue(save);
    ASSERT_TRUE(next.SaveMemo());
    EXPECT_FALSE(QFile::exists(again.GuardPath("A")));
    next.editor()->textCursor().insertText("?");
    again.keeper().KeepNow();
    again.Flush();
    again.Closing();
    EXPECT_FALSE(QFile::exists(again.GuardPath("A")));
    (void)guard;
}

}  // namespace
}  // namespace halvio
