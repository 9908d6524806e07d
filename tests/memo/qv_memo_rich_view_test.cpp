#include "player/memo/qv_memo_rich_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "player/memo/memo_file.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_reader.h"
#include "test_support.h"

namespace halvio {
namespace {

const QString kAsk = QStringLiteral("변경 사항을 저장하시겠습니까?");

// A path makes a file dialog end as accepted. The same helper serves open and save dialogs, since
// the script hands answers out without regard to which test step queued them.
UiAnswer PathAnswer(const QString& path) {
    UiAnswer a;
    a.path = path;
    return a;
}

UiAnswer PrintAnswer() {
    UiAnswer a;
    // Setting the field at all is what accepts the print dialog; the default range is enough. With
    // no such answer queued, Print returns 0 pages.
    a.print = PrintRange{};
    return a;
}

class MemoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to write
        // into a folder that was not created.
        ASSERT_TRUE(dir_.isValid());
        // Flattens each memo event to "action file format". A missing or empty field becomes an
        // empty string but its separating space stays, which is why a new memo is compared with
        // "new" followed by two spaces.
        view_.SetTrace([this](const QString& event, const QJsonObject& fields) {
            if (event == "memo")
                traces_.push_back(fields["action"].toString() + ' ' + fields["file"].toString() + ' ' +
                                  fields["format"].toString());
        });
    }

    // Needed only by tests that depend on keyboard focus, the clipboard or drops. Activation is
    // granted by the window system asynchronously, so the window is requested first, then the
    // editor's focus is waited for; key events sent earlier could miss their target.
    void Show() {
        view_.resize(600, 300);
        view_.show();
        // Other test programs share the display and may take the focus: ask again a few times.
        for (int attempt = 0; attempt < 5 && !view_.isActiveWindow(); ++attempt) {
            view_.raise();
            view_.activateWindow();
            if (QTest::qWaitForWindowActive(&view_, 2000)) break;
        }
        ASSERT_TRUE(view_.isActiveWindow());
        view_.FocusEditor();
        ASSERT_TRUE(test::WaitUntil([&] { return edit()->hasFocus(); }, std::chrono::seconds(10)));
    }

    QTextEdit* edit() const { return view_.editor(); }
    QString text() const { return edit()->toPlainText(); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Text typed through the document, as the editor's own edits are.
    void Type(const QString& s) {
        // Inserts at the caret and replaces a selection if there is one. Loading a file leaves the
        // caret at the start, so typing "edited " after loading "old file" gives "edited old
        // file".
        QTextCursor c = edit()->textCursor();
        c.insertText(s);
        edit()->setTextCursor(c);
    }
    // textCursor() returns a copy, so the selection takes effect only through setTextCursor.
    // Positions lie between characters: Select(0, 2) on "한글 text" covers the two syllables. The
    // caret ends up at "to", and equal ends leave no selection, which PlaceCaret relies on.
    void Select(int from, int to) {
        QTextCursor c = edit()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit()->setTextCursor(c);
    }
    void PlaceCaret(int at) { Select(at, at); }

    // Leaves out file and print dialogs, so a test can count message boxes even when a save dialog
    // was shown just before, as in the failed saves.
    std::vector<UiShown> Messages() const {
        std::vector<UiShown> out;
        for (const UiShown& s : ui_.shown())
            if (s.kind == UiShown::Message) out.push_back(s);
        return out;
    }

    QTemporaryDir dir_;
    // Declared before the view, so it is constructed first and destroyed last: the view has the
    // script behind its dialogs for its whole life.
    UiScript ui_;
    CQVMemoRichView view_;
    QStringList traces_;
};

// ---- files

struct SaveCase {
    // The name given to the save dialog. "written" is the name expected on disk, which differs
    // only when an extension gets added, and "rich" tells whether the content must be RTF or plain
    // text.
    const char* chosen;
    const char* written;
    bool rich;
};

class MemoSaveNames : public MemoViewTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(MemoSaveNames, NewMemoIsWrittenByTheExtensionOfItsName) {
    const SaveCase& c = GetParam();
    Type("한글 text");
    Select(0, 2);
    view_.ApplyFormat(CFM_BOLD, CFE_BOLD, 0, 0, QString(), 0);
    // The typed text has 7 characters, so this is its end, outside the bold run over the first
    // two. What follows is therefore typed after plain text.
    PlaceCaret(7);
    Type("\n둘째 줄");

    ui_.Queue(PathAnswer(path(c.chosen)));
    ASSERT_TRUE(view_.SaveMemo());
    const QString written = path(c.written);
    EXPECT_EQ(view_.filePath(), written);
    EXPECT_FALSE(view_.IsModified());
    const QByteArray bytes = test::ReadFile(written);
    if (c.rich) {
        QTextDocument back;
        ASSERT_TRUE(ReadRtf(bytes, back)) << bytes.toStdString();
        EXPECT_EQ(back.toPlainText(), "한글 text\n둘째 줄");
        // The first fragment of the first block is the run that was made bold. Comparing with
        // Medium accepts whichever heavier weight the reader chooses.
        EXPECT_TRUE(back.begin().begin().fragment().charFormat().fontWeight() > QFont::Medium);
    } else {
        // UTF-8 without a byte-order mark, '\n' between lines.
        EXPECT_EQ(bytes, QByteArray("한글 text\n둘째 줄"));
    }
    EXPECT_EQ(traces_.last(), "save " + written + (c.rich ? " rtf" : " txt"));

    // When an extension was added, the bare name must not exist as well: one save leaves one file.
    if (written != path(c.chosen)) {
        EXPECT_FALSE(QFile::exists(path(c.chosen)));
    }

    // The dialog offers the two kinds.
    const std::vector<UiShown> shown = ui_.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, UiShown::SaveFile);
    EXPECT_EQ(shown[0].caption, "RTF 파일(*.RTF)|*.rtf|텍스트 파일(*.TXT)|*.txt|");
}

INSTANTIATE_TEST_SUITE_P(Table, MemoSaveNames,
                         ::testing::Values(SaveCase{"memo", "memo.rtf", true},
                                           SaveCase{"memo.txt", "memo.txt", false},
                                           SaveCase{"memo.doc", "memo.doc", false},
                                           SaveCase{"memo.RtF", "memo.RtF", true}));

TEST_F(MemoViewTest, RichTextRoundTripsThroughOurReaderAndAnIndependentOne) {
    // Picks characters that are hard for RTF: Hangul, a Latin accent, a superscript, and braces
    // and a backslash, which are RTF syntax and must be escaped to survive.
    const QString body = QStringLiteral("강의 메모: 전기장 E = kq/r² café\n두 번째 문단 {중괄호} \\ 끝");
    Type(body);
    Select(0, 2);
    // Colours are COLORREF values with red in the low byte, 0x00BBGGRR, so 0x000000FF is pure red
    // and reads back as QColor(255, 0, 0).
    view_.ApplyFormat(CFM_BOLD | CFM_COLOR, CFE_BOLD, 0, 0x000000FF, QString(), 0);
    const QString file = path("round.rtf");
    ASSERT_TRUE(view_.StoreMemoFile(file));

    // Every non-ASCII character of the text is a \uN escape, so readers without code pages read it.
    const QByteArray rtf = test::ReadFile(file);
    // The search starts at the body because the header's font table may legitimately hold
    // code-page escapes for Korean face names. A missing marker gives -1, which the next check
    // catches before mid() is used.
    const qsizetype text = rtf.indexOf("\\viewkind4");
    ASSERT_GT(text, 0);
    EXPECT_FALSE(QString::fromLatin1(rtf.mid(text)).contains(QRegularExpression(R"(\\'[89a-f])")))
        << rtf.toStdString();
    EXPECT_TRUE(rtf.mid(text).contains("\\u-21483?")) << rtf.toStdString();  // 강 (U+AC15)

    // A second view shares no document with the first, so what it shows can only have come from
    // the file.
    CQVMemoRichView other;
    ASSERT_TRUE(other.LoadMemoFile(file));
    EXPECT_EQ(other.editor()->toPlainText(), body);
    const QTextCharFormat first = other.editor()->document()->begin().begin().fragment().charFormat();
    EXPECT_EQ(first.foreground().color(), QColor(255, 0, 0));
    EXPECT_GT(first.fontWeight(), QFont::Medium);

    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    // The checks above have already run by now; skipping here drops only the comparison with the
    // outside reader.
    if (unrtf.isEmpty()) GTEST_SKIP() << "unrtf is not installed";
    QProcess p;
    p.start(unrtf, {"--html", file});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QTextDocument html;
    html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
    // HTML output may use non-breaking spaces and break lines differently. Turning both into
    // single spaces leaves the words and their order to compare, and folds the newline in the body
    // the same way.
    const auto words = [](QString s) {
        s.replace(QChar::Nbsp, ' ');
        return s.simplified();
    };
    EXPECT_EQ(words(html.toPlainText()), words(body));
}

struct TextFileCase {
    const char* name;
    QByteArray bytes;
    const char* text;
};

class MemoTextFiles : public MemoViewTest, public ::testing::WithParamInterface<TextFileCase> {};

TEST_P(MemoTextFiles, AreReadAsUtf8OrElseCp949) {
    const TextFileCase& c = GetParam();
    // Leaves the memo changed and non-empty, so the test also shows that loading replaces the
    // text, clears the changed state and asks nothing by itself.
    Type("old");
    const QString file = path("note.txt");
    test::WriteFile(file, c.bytes);
    ASSERT_TRUE(view_.LoadMemoFile(file));
    EXPECT_EQ(text(), QString::fromUtf8(c.text));
    EXPECT_EQ(view_.filePath(), file);
    EXPECT_FALSE(view_.IsModified());
    EXPECT_EQ(traces_.last(), "open " + file + " txt");
    // Plain text shows in the memo's own format.
    const MemoCharFormat cf = view_.CaretCharFormat();
    EXPECT_EQ(cf.face, "굴림");
    EXPECT_EQ(cf.heightTwips, 190);
    // What is typed next is undone alone: the reading is not in the history.
    Type("x");
    view_.Undo();
    EXPECT_EQ(text(), QString::fromUtf8(c.text));
    EXPECT_FALSE(view_.editor()->document()->isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoTextFiles,
    ::testing::Values(TextFileCase{"Utf8", QByteArray("한글 memo\nline 2"), "한글 memo\nline 2"},
                      TextFileCase{"Utf8Bom", QByteArray("\xEF\xBB\xBF한글\r\nb"), "한글\nb"},
                      TextFileCase{"Cp949", QByteArray("\xC7\xD1\xB1\xDB \xB8\xDE\xB8\xF0\r\nb"),
                                   "한글 메모\nb"},
                      TextFileCase{"Ascii", QByteArray("plain\rtext"), "plain\ntext"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MemoViewTest, OpeningGoesByTheExtensionInAnyLetterCase) {
    const QByteArray rtf = R"({\rtf1\ansi\ansicpg949\deff0{\fonttbl{\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;}})"
                           R"(\pard\f0\fs20 plain {\b bold}\par})";
    const QString rich = path("X.RtF");
    test::WriteFile(rich, rtf);
    ui_.Queue(PathAnswer(rich));
    view_.OpenMemo();
    EXPECT_EQ(text(), "plain bold");
    EXPECT_EQ(view_.filePath(), rich);
    EXPECT_EQ(traces_.last(), "open " + rich + " rtf");

    // A kind the memo does not read: the memo keeps its text and stays bound to its own file.
    const QString doc = path("y.doc");
    test::WriteFile(doc, "doc");
    ui_.Queue(PathAnswer(doc));
    view_.OpenMemo();
    EXPECT_EQ(text(), "plain bold");
    EXPECT_EQ(view_.filePath(), rich);
    ASSERT_EQ(ui_.messageTexts(), QStringList{"지원되지 않는 파일 포멧입니다"});

    // A cancelled dialog changes nothing.
    view_.OpenMemo();
    EXPECT_EQ(text(), "plain bold");
    // Three open dialogs and one message box: the cancelled open adds its dialog but no message.
    EXPECT_EQ(ui_.shown().size(), 4u);
}

TEST_F(MemoViewTest, FileThatCannotBeOpenedOrCreatedLeavesTheMemo) {
    const QString bound = path("bound.txt");
    test::WriteFile(bound, "old file");
    ASSERT_TRUE(view_.LoadMemoFile(bound));
    Type("edited ");
    ASSERT_TRUE(view_.IsModified());
    // Checked after each failure: the text, the changed state and the bound path must all survive,
    // so the user can still save elsewhere.
    const auto unchanged = [&] {
        EXPECT_EQ(text(), "edited old file");
        EXPECT_TRUE(view_.IsModified());
        EXPECT_EQ(view_.filePath(), bound);
    };

    const QString missing = path("missing.rtf");
    EXPECT_FALSE(view_.LoadMemoFile(missing));
    unchanged();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].text.startsWith("메모 파일을 열 수 없습니다.\n" + missing + "\n"))
        << Messages()[0].text.toStdString();

    // No folder to create the file in; a folder where the file would be: the old file stays.
    const QString folder = path("taken.txt");
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    for (const QString& target : {path("nofolder/memo.txt"), folder}) {
        // Drops what was recorded before, so that exactly one message per target can be expected.
        ui_.Clear();
        ui_.Queue(PathAnswer(target));
        EXPECT_FALSE(view_.SaveMemo()) << target.toStdString();
        unchanged();
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_TRUE(Messages()[0].text.startsWith("메모 파일을 저장할 수 없습니다.\n" + target + "\n"))
            << Messages()[0].text.toStdString();
        // The text has to go on after the path, so the message must carry a reason and not end
        // with the file name.
        EXPECT_GT(Messages()[0].text.size(), ("메모 파일을 저장할 수 없습니다.\n" + target + "\n").size());
    }
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
    EXPECT_EQ(test::ReadFile(bound), "old file");
    // Also rules out leftovers: a failed save may not leave a temporary or partial file beside the
    // old one.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"bound.txt"});
}

// ---- the changed state

TEST_F(MemoViewTest, EveryEditAsksBeforeTheMemoIsReplaced) {
    const QString file = path("abc.txt");
    test::WriteFile(file, "abc");
    ASSERT_TRUE(view_.LoadMemoFile(file));
    EXPECT_TRUE(view_.PromptSaveMemo());
    EXPECT_TRUE(ui_.shown().empty());

    // One character for another: the length is the same, the memo is not.
    Select(1, 2);
    Type("x");
    ui_.QueueMessage(MsgAnswer::Cancel);
    EXPECT_FALSE(view_.PromptSaveMemo());
    EXPECT_EQ(text(), "axc");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kAsk);
    EXPECT_EQ(Messages()[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(Messages()[0].caption, DefaultCaption());

    // Yes, then a cancelled save dialog: nothing saved, nothing lost.
    ui_.QueueMessage(MsgAnswer::Yes);
    EXPECT_FALSE(view_.PromptSaveMemo());
    EXPECT_EQ(text(), "axc");
    EXPECT_EQ(test::ReadFile(file), "abc");

    // Yes and a name: saved, so the next prompt does not ask.
    ui_.QueueMessage(MsgAnswer::Yes);
    ui_.Queue(PathAnswer(file));
    EXPECT_TRUE(view_.PromptSaveMemo());
    EXPECT_EQ(test::ReadFile(file), "axc");
    EXPECT_FALSE(view_.IsModified());
    ui_.Clear();
    EXPECT_TRUE(view_.PromptSaveMemo());
    EXPECT_TRUE(ui_.shown().empty());

    // A format alone is a change.
    Select(0, 1);
    view_.ApplyFormat(CFM_ITALIC, CFE_ITALIC, 0, 0, QString(), 0);
    EXPECT_TRUE(view_.IsModified());
    PlaceCaret(3);
    // No mask bits and only an alignment: this call touches the paragraph and leaves the
    // characters alone.
    view_.ApplyFormat(0, 0, 0, 0, QString(), PFA_CENTER);
    ui_.QueueMessage(MsgAnswer::No);
    EXPECT_TRUE(view_.PromptSaveMemo());
    EXPECT_EQ(text(), "");
    // The emptied text was never saved: the memo still counts as changed and asks again.
    EXPECT_TRUE(view_.IsModified());
    ui_.Clear();
    ui_.QueueMessage(MsgAnswer::Cancel);
    EXPECT_FALSE(view_.PromptSaveMemo());
    EXPECT_EQ(ui_.messageTexts(), QStringList{kAsk});

    view_.NewMemo();
    EXPECT_FALSE(view_.IsModified());
    EXPECT_FALSE(edit()->document()->isUndoAvailable());
    EXPECT_TRUE(view_.filePath().isEmpty());
    EXPECT_EQ(traces_.last(), "new  ");
}

// Differs from a new memo, where a bare name gets .rtf: here the bound file is notes.txt, so
// "renamed" becomes renamed.txt. The memo then belongs to the new file and the old one keeps its
// content.
TEST_F(MemoViewTest, SavingABoundMemoStartsFromItsFile) {
    const QString file = path("notes.txt");
    test::WriteFile(file, "x");
    ASSERT_TRUE(view_.LoadMemoFile(file));
    Type("y");
    // A name typed without extension takes the file's own.
    ui_.Queue(PathAnswer(path("renamed")));
    ASSERT_TRUE(view_.SaveMemo());
    EXPECT_EQ(view_.filePath(), path("renamed.txt"));
    EXPECT_EQ(test::ReadFile(path("renamed.txt")), "yx");
    EXPECT_EQ(test::ReadFile(file), "x");
}

// ---- keyboard and clipboard

TEST_F(MemoViewTest, CtrlLettersRunTheClipboardAndUndoOthersAreTyped) {
    Show();
    QTest::keyClicks(edit(), "cxvz");
    EXPECT_EQ(text(), "cxvz");

    Select(0, 4);
    // Emptied first so that text left by an earlier test or another program cannot make the copy
    // check pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(edit(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "cxvz");
    EXPECT_EQ(text(), "cxvz");

    Select(1, 3);
    QTest::keyClick(edit(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "xv");
    EXPECT_EQ(text(), "cz");

    PlaceCaret(2);
    QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), "czxv");

    // Takes back the paste as one step, not character by character, and leaves the earlier cut in
    // place.
    QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "cz");

    // The tool bar's buttons do the same and give the editor the focus back.
    view_.setFocus();
    Select(0, 1);
    view_.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "c");
    EXPECT_TRUE(test::WaitUntil([&] { return edit()->hasFocus(); }, std::chrono::seconds(10)));
    view_.NewMemo();
    view_.Undo();  // nothing to undo: the new memo stays empty
    EXPECT_EQ(text(), "");
}

// ---- formats

TEST_F(MemoViewTest, FormatsAreAppliedAndReadBackInTwips) {
    std::vector<std::pair<MemoCharFormat, MemoParaFormat>> reports;
    // The observer writes to a local vector by reference. It is filled by the caret moves below,
    // so each check places the caret first and then reads the last report.
    view_.SetFormatObserver(
        [&](const MemoCharFormat& cf, const MemoParaFormat& pf) { reports.emplace_back(cf, pf); });

    // The new memo's format.
    MemoCharFormat cf = view_.CaretCharFormat();
    EXPECT_EQ(cf.face, "굴림");
    EXPECT_EQ(cf.heightTwips, 190);
    EXPECT_EQ(cf.color, 0u);
    EXPECT_EQ(cf.effects, 0u);
    EXPECT_EQ(cf.charset, 129);
    EXPECT_EQ(view_.CaretParaFormat().alignment, PFA_LEFT);

    // With no selection the format is what typing goes on in.
    view_.ApplyFormat(CFM_SIZE | CFM_COLOR | CFM_FACE, 0, 12, 0x00FF8000, "Arial", 0);
    Type("Latin");
    PlaceCaret(3);
    ASSERT_FALSE(reports.empty());
    cf = reports.back().first;
    EXPECT_EQ(cf.heightTwips, 228);
    EXPECT_EQ(cf.heightTwips / kMemoTwipsPerPoint, 12);
    EXPECT_EQ(cf.color, 0x00FF8000u);
    EXPECT_EQ(cf.face, "Arial");
    EXPECT_EQ(cf.charset, 1);

    // Bold on an italic selection: only the masked effect changes, whatever the other bits say.
    Type(" 기울임 ");
    Select(6, 9);
    view_.ApplyFormat(CFM_ITALIC, CFE_ITALIC, 0, 0, QString(), 0);
    view_.ApplyFormat(CFM_BOLD, CFE_BOLD | CFE_UNDERLINE, 0, 0, QString(), 0);
    // Counted after both format calls, so that only reports caused by the selection below could
    // raise it.
    const size_t before = reports.size();
    Select(6, 8);
    EXPECT_EQ(reports.size(), before);  // a selection is not reported
    // A caret reads the format of the character before it. Position 8 follows the space inside the
    // formatted run, position 2 follows the untouched "a".
    PlaceCaret(8);
    ASSERT_GT(reports.size(), before);
    EXPECT_EQ(reports.back().first.effects, CFE_BOLD | CFE_ITALIC);
    PlaceCaret(2);
    EXPECT_EQ(reports.back().first.effects, 0u);

    // With the caret in a word, the word takes the format.
    view_.ApplyFormat(CFM_UNDERLINE | CFM_FACE, CFE_UNDERLINE, 0, 0, "돋움", 0);
    PlaceCaret(1);
    EXPECT_EQ(reports.back().first.effects, CFE_UNDERLINE);
    EXPECT_EQ(reports.back().first.face, "돋움");
    EXPECT_EQ(reports.back().first.charset, 129);

    // Alignment goes to the paragraph, with the start indent.
    view_.ApplyFormat(0, 0, 0, 0, QString(), PFA_CENTER);
    PlaceCaret(0);
    EXPECT_EQ(reports.back().second.alignment, PFA_CENTER);
    EXPECT_EQ(reports.back().second.startIndentTwips, 76);
    EXPECT_TRUE(reports.back().second.mask & PFM_ALIGNMENT);
    view_.ApplyFormat(0, 0, 0, 0, QString(), PFA_RIGHT);
    EXPECT_EQ(view_.CaretParaFormat().alignment, PFA_RIGHT);
}

TEST_F(MemoViewTest, RichTextSizesReadBackAsTheFileHasThem) {
    const QString file = path("sizes.rtf");
    // \fs counts half points, so \fs24 is 12 points or 240 twips, while the memo's own 12 is 228.
    // Both divide by 19 to 12, since 240 / 19 is cut down from 12.6.
    test::WriteFile(file, R"({\rtf1\ansi\ansicpg949\deff0{\fonttbl{\f0\fnil\fcharset129 \'b1\'bc\'b8\'b2;}})"
                          R"(\pard\qc\f0\fs24 twelve\par})");
    ASSERT_TRUE(view_.LoadMemoFile(file));
    PlaceCaret(3);
    const MemoCharFormat cf = view_.CaretCharFormat();
    EXPECT_EQ(cf.heightTwips, 240);
    EXPECT_EQ(cf.heightTwips / kMemoTwipsPerPoint, 12);
    EXPECT_EQ(cf.face, "굴림");
    EXPECT_EQ(view_.CaretParaFormat().alignment, PFA_CENTER);
}

// ---- dropped files

TEST_F(MemoViewTest, DroppedFilesLoadTheFirstOnly) {
    Show();
    const QString first = path("first.txt");
    const QString second = path("second.txt");
    test::WriteFile(first, "first");
    test::WriteFile(second, "second");
    const auto drop = [&](const QStringList& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        // The events keep only a pointer to the mime data, so it must outlive both of them. They
        // go to the viewport because that is the widget of a text edit that receives drops.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit()->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit()->viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
    };

    drop({first, second});
    EXPECT_EQ(text(), "first");
    EXPECT_EQ(view_.filePath(), first);

    // A changed memo asks first; Cancel keeps it.
    Type("changed ");
    ui_.QueueMessage(MsgAnswer::Cancel);
    drop({second});
    EXPECT_EQ(text(), "changed first");
    EXPECT_EQ(ui_.messageTexts(), QStringList{kAsk});

    ui_.Clear();
    ui_.QueueMessage(MsgAnswer::No);
    drop({second});
    EXPECT_EQ(text(), "second");
    EXPECT_EQ(view_.filePath(), second);

    // A kind the memo does not read.
    ui_.Clear();
    const QString picture = path("picture.png");
    test::WriteFile(picture, "png");
    // The memo was just loaded and is unchanged, so the only message expected is the one about the
    // format, with no save question before it.
    drop({picture});
    EXPECT_EQ(ui_.messageTexts(), QStringList{"지원되지 않는 포멧입니다"});
    EXPECT_EQ(text(), "second");
    EXPECT_EQ(view_.filePath(), second);
}

// ---- printing

int PdfPages(const QString& pdf, QString* title) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return -1;
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpressionMatch pages =
        QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption).match(info);
    const QRegularExpressionMatch t =
        QRegularExpression("^Title:\\s+(.*)$", QRegularExpression::MultilineOption).match(info);
    if (title) *title = t.captured(1).trimmed();
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

TEST_F(MemoViewTest, PrintsPageByPage) {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    // Queues one accepted dialog per call and returns the view's own page count, so it can be
    // compared with what the finished PDF holds. The document name must be the bound path, or
    // "(Untitled)" without one.
    const auto print = [&](const QString& pdf) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        ui_.Queue(PrintAnswer());
        const int pages = view_.Print(printer);
        EXPECT_EQ(printer.docName(), view_.filePath().isEmpty() ? "(Untitled)" : view_.filePath());
        return pages;
    };

    // An empty memo is one blank page.
    const QString empty = path("empty.pdf");
    EXPECT_EQ(print(empty), 1);
    QString title;
    EXPECT_EQ(PdfPages(empty, &title), 1);
    EXPECT_EQ(title, "(Untitled)");
    EXPECT_EQ(traces_.last(), "print  ");

    // A long memo fills several pages, every line printed once.
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QStringLiteral("%1번째 줄 line %1").arg(i);
    Type(lines.join('\n'));
    const QString file = path("long.txt");
    // Saving binds the memo to this path, which is what the PDF title is checked against below.
    ASSERT_TRUE(view_.StoreMemoFile(file));
    const QString longPdf = path("long.pdf");
    const int pages = print(longPdf);
    EXPECT_GT(pages, 3);
    EXPECT_EQ(PdfPages(longPdf, &title), pages);
    EXPECT_EQ(title, file);
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess p;
        p.start("pdftotext", {longPdf, "-"});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString printed = QString::fromUtf8(p.readAllStandardOutput());
        for (int i = 0; i < 200; ++i) EXPECT_EQ(printed.count(QStringLiteral("line %1\n").arg(i)), 1) << i;
    }

    // A cancelled print dialog prints nothing.
    const QString none = path("none.pdf");
    // Set up by hand because the helper above would queue an answer; here the dialog must find
    // none and count as cancelled.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(none);
    EXPECT_EQ(view_.Print(printer), 0);
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_EQ(ui_.shown().back().kind, UiShown::Print);
}

// ---- large files

// The longest the window goes without answering while a file opens: a timer due in a second fires
// within 1.2 seconds, and the text is all there at the end.
struct LargeCase {
    const char* name;
    QByteArray bytes;
    qsizetype chars;  // characters of the text, line breaks the reader adds not counted
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlow = 12;
#else
constexpr int kSlow = 1;
#endif

TEST_F(MemoViewTest, LargeFilesOpenWhileTheWindowKeepsAnswering) {
    const QByteArray word(1'000'000, 'a');
    QByteArray lines;
    for (int i = 0; lines.size() < (12 << 20); ++i)
        lines += "메모 한 줄, 줄마다 다른 번호 " + QByteArray::number(i) + " and some words to wrap\r\n";
    const LargeCase cases[] = {
        {"word.txt", word, word.size()},
        {"word.rtf", "{\\rtf1\\ansi " + word + "}", word.size()},
        {"lines.txt", lines, QString::fromUtf8(lines).remove('\r').size()},
    };
    view_.resize(600, 300);
    view_.show();
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        test::WriteFile(file, c.bytes);
        QElapsedTimer clock;
        clock.start();
        qint64 fired = -1;
        QTimer::singleShot(1000, &view_, [&] { fired = clock.elapsed(); });
        ASSERT_TRUE(view_.LoadMemoFile(file));
        EXPECT_TRUE(view_.IsOpening());
        EXPECT_TRUE(edit()->isReadOnly());
        ASSERT_TRUE(
            test::WaitUntil([&] { return !view_.IsOpening() && fired >= 0; }, std::chrono::seconds(60)));
        // Bounded well above a busy two-core machine's delay and far below the half minute the
        // window was held for before.
        EXPECT_LT(fired, 3000);
        EXPECT_FALSE(edit()->isReadOnly());
        EXPECT_EQ(view_.filePath(), file);
        EXPECT_FALSE(view_.IsModified());
        QString got = edit()->document()->toRawText();
        got.remove(QChar(QChar::LineSeparator));
        if (!c.bytes.contains('\n')) got.remove(QChar(QChar::ParagraphSeparator));
        EXPECT_EQ(got.size(), c.chars);
        // The word is broken into lines the editor's width can hold, in place of one line.
        if (c.bytes.size() == word.size() || c.bytes.startsWith("{\\rtf")) {
            EXPECT_GT(edit()->document()->firstBlock().text().count(QChar(QChar::LineSeparator)), 100);
            EXPECT_LE(edit()->document()->firstBlock().length(), 70'000);
        }
        // Laid out after opening a screenful at a time: the window goes on answering.
        clock.restart();
        fired = -1;
        QTimer::singleShot(1000, &view_, [&] { fired = clock.elapsed(); });
        ASSERT_TRUE(test::WaitUntil([&] { return fired >= 0; }, std::chrono::seconds(30)));
        // The editor's own layout steps, and the text it gave up, cost a sanitizer build thrice as
        // much; the reading thread keeps to the bound in either.
        EXPECT_LT(fired, 1000 + 200 * kSlow);
        EXPECT_EQ(traces_.back(), "open " + file + (c.bytes.startsWith("{\\rtf") ? " rtf" : " txt"));
    }
}

TEST_F(MemoViewTest, FilesOverTheLimitAreRefusedWithAMessage) {
    Type("kept");
    const QString file = path("huge.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxMemoFileBytes + 1));  // sparse: nothing is written
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(view_.LoadMemoFile(file));
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_FALSE(view_.IsOpening());
    EXPECT_EQ(text(), "kept");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "메모 파일이 너무 커서 열 수 없습니다. 16MB까지 열 수 있습니다.\n" + file);
    // A file of the limit, one word long, opens, though the view was never shown.
    test::WriteFile(file, QByteArray(kMaxMemoFileBytes, 'x'));
    ASSERT_TRUE(view_.LoadMemoFile(file));
    ASSERT_TRUE(test::WaitUntil([&] { return !view_.IsOpening(); }, std::chrono::seconds(60)));
    QString got = edit()->document()->toRawText();
    got.remove(QChar(QChar::LineSeparator));
    got.remove(QChar(QChar::ParagraphSeparator));
    EXPECT_EQ(got.size(), kMaxMemoFileBytes);
    EXPECT_EQ(Messages().size(), 1u);
}

// Quitting, a new memo or another file while a file opens gives the reading up at once.
TEST_F(MemoViewTest, AFileBeingOpenedIsGivenUpPromptly) {
    QByteArray lines;
    while (lines.size() < (16 << 20) - 100) lines += "한 줄의 메모 lines and words\n";
    const QString big = path("big.txt"), small = path("small.txt");
    test::WriteFile(big, lines);
    test::WriteFile(small, "small");
    for (const char* how : {"quit", "new", "other"}) {
        SCOPED_TRACE(how);
        auto view = std::make_unique<CQVMemoRichView>();
        view->resize(600, 300);
        view->show();
        ASSERT_TRUE(view->LoadMemoFile(big));
        ASSERT_TRUE(view->IsOpening());
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        if (std::string(how) == "quit") {
            view.reset();
        } else if (std::string(how) == "new") {
            view->NewMemo();
        } else {
            ASSERT_TRUE(view->LoadMemoFile(small));
        }
        EXPECT_LT(clock.elapsed(), 300);
        if (!view) continue;
        EXPECT_FALSE(view->IsOpening());
        QTest::qWait(100);  // the given up reading's end arrives and changes nothing
        EXPECT_EQ(view->editor()->toPlainText(), std::string(how) == "new" ? "" : "small");
        EXPECT_FALSE(view->editor()->isReadOnly());
    }
}

}  // namespace
}  // namespace halvio
