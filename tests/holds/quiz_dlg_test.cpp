/*
 * Checks a quiz dialog from its pixel layout through its answer rules to the moment it agrees to
 * close. Question builds a QuizData in CP949, the tests construct a CQuizDlg from it, and the
 * helpers then drive that dialog with real mouse and key events. Two parameterized suites cover
 * placement and answer checking, with one row per quiz kind or answer. Tests that reach a message
 * box create a UiScript first and read from it which messages appeared and in what order. The
 * closing tests establish that only a right answer ends the dialog.
 */
#include "player/holds/quiz_dlg.h"

#include "platform/codepage.h"
#include "platform/ui/ui.h"
#include "player/richtext/korean_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "test_support.h"

namespace halvio {
namespace {

// A CP949 text of exactly n bytes.
std::string Bytes(std::size_t n) { return std::string(n, 'a'); }

// Builds the quiz most tests start from. The kinds exercised are 0 for choices, 1 for a typed
// answer and 2 for O/X; the choice code matters only for kind 0. With the default correct, all
// five flags are zero, so a test about right choices has to pass its own.
QuizData Question(std::int32_t kind, std::int32_t code = 0, std::array<std::int32_t, 5> correct = {}) {
    QuizData q;
    q.questionKind = kind;
    q.choiceCode = code;
    q.correct = correct;
    q.question = Bytes(100);  // 36 pixels high: controls start at y = 61
    // The answer tests expect this very text in the message box after a right answer, decoded from
    // CP949 again.
    q.explanation = Utf8ToCp949("두 번째가 맞습니다");
    for (std::size_t i = 0; i < q.choices.size(); ++i)
        q.choices[i] = Utf8ToCp949("보기 ") + std::to_string(i + 1);
    return q;
}

// Finds a control by its numeric id, which the dialog stores as a decimal object name. The result
// is null if no direct child has both that name and type T.
template <typename T>
T* Child(const QWidget& dlg, int id) {
    return dlg.findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

TEST(QuizLayoutTest, TextHeightCountsLinesOfEightPixelBytes) {
    struct Case {
        std::size_t bytes;
        int width;
        int height;
    };
    // The heights fit 12 * (bytes * 8 / width + 1) in integer arithmetic. At width 380, 47 bytes
    // take 376 pixels and stay on one line, while 48 take 384 and need two. The division gives 43
    // for 2047 bytes, hence 44 lines or 528 pixels. An empty text still occupies one line.
    for (const Case& c : {Case{0, 380, 12}, Case{47, 380, 12}, Case{48, 380, 24}, Case{100, 380, 36},
                          Case{42, 340, 12}, Case{43, 340, 24}, Case{2047, 380, 528}}) {
        EXPECT_EQ(QuizTextHeight(c.bytes, c.width), c.height) << c.bytes << " bytes in " << c.width;
    }
}

// Expected placements with a 100-byte question (Hq 36) and choice texts of 0 bytes except choice 2,
// 43 bytes (two lines, 24 high).
struct LayoutCase {
    const char* name;
    std::int32_t kind;
    std::int32_t code;
    // Its length doubles as the number of choices expected to be visible, so an empty list means
    // that none are.
    std::vector<int> boxYs;  // y of each placed choice box, in order
    bool answer;
    bool ox;
    // The y of the check button, which follows the last placed control.
    int row;
};

class QuizPlacementTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(QuizPlacementTest, ControlsArePlacedAndTheRestStayHidden) {
    const LayoutCase& c = GetParam();
    QuizData q = Question(c.kind, c.code);
    // Empty texts keep every row at a single 12 pixel line, so choice 2 alone shifts the rows
    // below it: 43 bytes need 344 pixels and wrap at 340.
    for (std::string& choice : q.choices) choice.clear();
    q.choices[1] = Bytes(43);

    CQuizDlg dlg(q, {});
    // Showing comes before the checks because isVisible is false for any child of a window that is
    // not shown, whatever the layout decided.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    EXPECT_EQ(Child<QLabel>(dlg, CQuizDlg::kQuestionId)->geometry(), QRect(10, 5, 380, 36));
    EXPECT_TRUE(Child<QLabel>(dlg, CQuizDlg::kQuestionId)->isVisible());
    for (std::size_t i = 0; i < 5; ++i) {
        auto* box = Child<QCheckBox>(dlg, CQuizDlg::kChoiceBoxIds[i]);
        auto* text = Child<QLabel>(dlg, CQuizDlg::kChoiceTextIds[i]);
        ASSERT_TRUE(box && text);
        EXPECT_EQ(box->text(), QString::number(i + 1));
        // Choices are filled from the first one on, so a hidden choice can only follow the placed
        // ones.
        const bool placed = i < c.boxYs.size();
        EXPECT_EQ(box->isVisible(), placed) << "choice " << i + 1;
        EXPECT_EQ(text->isVisible(), placed) << "choice " << i + 1;
        // Hidden choices have no entry in boxYs, and the index below would run past its end.
        if (!placed) continue;
        EXPECT_EQ(box->geometry(), QRect(10, c.boxYs[i], 30, 12)) << "choice " << i + 1;
        EXPECT_EQ(text->geometry(), QRect(50, c.boxYs[i], 340, i == 1 ? 24 : 12)) << "choice " << i + 1;
    }
    auto* answer = Child<QLineEdit>(dlg, CQuizDlg::kAnswerId);
    EXPECT_EQ(answer->isVisible(), c.answer);
    if (c.answer) {
        EXPECT_EQ(answer->geometry(), QRect(10, 61, 380, 20));
    }
    auto* o = Child<QPushButton>(dlg, CQuizDlg::kOId);
    auto* x = Child<QPushButton>(dlg, CQuizDlg::kXId);
    EXPECT_EQ(o->isVisible(), c.ox);
    EXPECT_EQ(x->isVisible(), c.ox);
    if (c.ox) {
        EXPECT_EQ(o->geometry(), QRect(10, 61, 40, 12));
        EXPECT_EQ(x->geometry(), QRect(10, 83, 40, 12));
        EXPECT_EQ(o->text(), "O");
        EXPECT_EQ(x->text(), "X");
    }
    auto* check = Child<QPushButton>(dlg, CQuizDlg::kCheckId);
    EXPECT_EQ(check->text(), "정답 확인");
    EXPECT_EQ(check->geometry(), QRect(270, c.row, 120, 24));
    // LayOutQuiz has to give the same row as the built dialog, which keeps the calculation and the
    // widgets in step.
    EXPECT_EQ(LayOutQuiz(q).row, c.row);

    // The window with its caption is row + caption + 34 high: the contents end 34 below the row,
    // 10 below the button.
    EXPECT_EQ(dlg.size(), QSize(400, c.row + 34));
}

// The controls start at 61, which is 5 + 36 + 20, and each row adds its height plus a gap of 10.
// For five choices that gives 61, 83, then 83 + 24 + 10 = 117, 139, 161 and the button at 183. The
// 20 pixel answer field puts the button at 91, and the two O/X rows at 105. Unknown kinds and
// codes place nothing, so the button moves up to 61.
INSTANTIATE_TEST_SUITE_P(
    QuizKinds, QuizPlacementTest,
    ::testing::Values(LayoutCase{"FiveChoices", 0, 0, {61, 83, 117, 139, 161}, false, false, 183},
                      LayoutCase{"FourChoices", 0, 1, {61, 83, 117, 139}, false, false, 161},
                      LayoutCase{"ThreeChoices", 0, 2, {61, 83, 117}, false, false, 139},
                      LayoutCase{"UnknownChoiceCode", 0, 3, {}, false, false, 61},
                      LayoutCase{"ShortAnswer", 1, 0, {}, true, false, 91},
                      LayoutCase{"TrueFalse", 2, 0, {}, false, true, 105},
                      LayoutCase{"UnknownKind", 7, 0, {}, false, false, 61}),
    [](const ::testing::TestParamInfo<LayoutCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(QuizDlgTest, QuestionHeightCountsCp949BytesNotUtf8) {
    // 50 syllables: 100 bytes in CP949 (three lines), 150 in UTF-8 (would be four).
    QuizData q = Question(1);
    q.question = Utf8ToCp949(QString(50, QChar(0xAC00)).toStdString());
    ASSERT_EQ(q.question.size(), 100u);
    CQuizDlg dlg(q, {});
    EXPECT_EQ(dlg.questionLabel()->height(), 36);
    EXPECT_EQ(dlg.answerEdit()->y(), 61);
    EXPECT_EQ(dlg.questionLabel()->text(), QString(50, QChar(0xAC00)));
}

TEST(QuizDlgTest, TextsAreSetInAFaceWithHangul) {
    InstallKoreanFontSubstitutions();
    CQuizDlg dlg(Question(0), {});
    for (const QWidget* w :
         {static_cast<QWidget*>(dlg.questionLabel()), static_cast<QWidget*>(dlg.choiceText(0)),
          static_cast<QWidget*>(dlg.checkButton())}) {
        // QFontInfo reports the font really matched, whereas w->font() would only repeat the
        // requested family.
        const QString family = QFontInfo(w->font()).family();
        EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Korean))
            << family.toStdString();
    }
}

TEST(QuizDlgTest, CaptionIsTheCourseOrTheDefaultAndTheDialogIsCentredOnTop) {
    CQuizDlg named(Question(1), Utf8ToCp949("제3강 가우스 법칙"));
    EXPECT_EQ(named.windowTitle(), "제3강 가우스 법칙");
    CQuizDlg unnamed(Question(1), {});
    EXPECT_EQ(unnamed.windowTitle(), "문제풀이");
    EXPECT_EQ(unnamed.objectName(), "232");
    EXPECT_TRUE(unnamed.windowFlags() & Qt::WindowStaysOnTopHint);

    // Centred as a window with its caption.
    const int caption = unnamed.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &unnamed);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Half of the caption height comes off y, so that caption and contents are centred together.
    // The dialog here is 91 + 34 = 125 high; with a 25 pixel caption on a 1000 pixel area, y would
    // be 425.
    EXPECT_EQ(unnamed.pos(), QPoint(area.x() + (area.width() - unnamed.width()) / 2,
                                    area.y() + (area.height() - unnamed.height() - caption) / 2));
}

// --- controls ----------------------------------------------------------------------------------

class QuizControlsTest : public ::testing::Test {
protected:
    // Shows the dialog and waits until it is exposed before a test clicks in it. The empty caption
    // selects the default title.
    void Open(const QuizData& q) {
        dlg_ = std::make_unique<CQuizDlg>(q, std::string_view{});
        dlg_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    }
    void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Takes the choice number as printed beside the box, from 1 to 5, while choiceBox counts from
    // 0. Checked converts back the same way.
    void ClickChoice(int i) { Click(dlg_->choiceBox(i - 1)); }
    std::vector<int> Checked() const {
        std::vector<int> out;
        for (int i = 0; i < 5; ++i)
            if (dlg_->choiceBox(i)->isChecked()) out.push_back(i + 1);
        return out;
    }

    // Declared before dlg_ so that it exists before any dialog opens and is destroyed after the
    // last one.
    UiScript ui_;
    std::unique_ptr<CQuizDlg> dlg_;
};

TEST_F(QuizControlsTest, OneCorrectFlagMakesTheBoxesExclusive) {
    Open(Question(0, 0, {0, 1, 0, 0, 0}));
    ClickChoice(1);
    ClickChoice(4);
    // Checking 4 has cleared 1. A box that is already checked can still be clicked off, which
    // leaves no answer at all.
    EXPECT_EQ(Checked(), std::vector<int>{4});
    ClickChoice(2);
    EXPECT_EQ(Checked(), std::vector<int>{2});
    ClickChoice(2);  // unchecking touches nothing else
    EXPECT_EQ(Checked(), std::vector<int>{});
}

TEST_F(QuizControlsTest, SeveralCorrectFlagsLeaveTheBoxesIndependent) {
    Open(Question(0, 0, {1, 0, 1, 0, 0}));
    ClickChoice(1);
    ClickChoice(3);
    ClickChoice(4);
    EXPECT_EQ(Checked(), (std::vector<int>{1, 3, 4}));
}

TEST_F(QuizControlsTest, OnlyTheShownChoicesCountTowardsASingleAnswer) {
    // Flags 1 and 4 are set; with three choices only the first counts, so the boxes are exclusive.
    Open(Question(0, 2, {1, 0, 0, 1, 0}));
    ClickChoice(2);
    ClickChoice(1);
    EXPECT_EQ(Checked(), std::vector<int>{1});
    // Without this reset, Open would construct and assign the second dialog while the first was
    // still alive.
    dlg_.reset();
    Open(Question(0, 0, {1, 0, 0, 1, 0}));
    ClickChoice(2);
    ClickChoice(1);
    EXPECT_EQ(Checked(), (std::vector<int>{1, 2}));
}

// Both buttons start out unchecked, and the first click ends that state for good. Clicking the
// checked button passes the check to the other one, so a second click on O selects X.
TEST_F(QuizControlsTest, OAndXAlwaysDisagreeOnceClicked) {
    Open(Question(2));
    QPushButton* o = dlg_->buttonO();
    QPushButton* x = dlg_->buttonX();
    EXPECT_FALSE(o->isChecked());
    EXPECT_FALSE(x->isChecked());
    Click(o);
    EXPECT_TRUE(o->isChecked());
    EXPECT_FALSE(x->isChecked());
    Click(o);
    EXPECT_FALSE(o->isChecked());
    EXPECT_TRUE(x->isChecked());
    Click(x);
    EXPECT_TRUE(o->isChecked());
    EXPECT_FALSE(x->isChecked());
    Click(x);
    EXPECT_FALSE(o->isChecked());
    EXPECT_TRUE(x->isChecked());
}

// --- answer check ------------------------------------------------------------------------------

struct AnswerCase {
    // Becomes part of the test name, so it must be unique within the suite and contain only
    // letters, digits or underscores.
    const char* name;
    QuizData quiz;
    // Runs on the shown dialog and enters the answer, without pressing the check button.
    std::function<void(CQuizDlg&)> answer;
    bool correct;
    const char* answerText;  // as the trace records it
};

// The empty entries around the two real answers are deliberate test data: an empty input must not
// match them.
QuizData ShortAnswer() {
    QuizData q = Question(1);
    q.answers = {"", Utf8ToCp949("가우스 법칙"), "Gauss", ""};
    return q;
}

// 1 makes O the right answer and 0 makes X right.
QuizData TrueFalse(std::int32_t answer) {
    QuizData q = Question(2);
    q.trueFalse = answer;
    return q;
}

// Clicks the numbered choices in the given order; an empty list leaves the dialog untouched. The
// list is captured by value because the returned function outlives this call.
std::function<void(CQuizDlg&)> Choose(std::vector<int> choices) {
    return [choices](CQuizDlg& d) {
        for (int i : choices) QTest::mouseClick(d.choiceBox(i - 1), Qt::LeftButton);
    };
}

std::function<void(CQuizDlg&)> Type(const char* utf8) {
    // Typed key by key; QTest's key helpers only know ASCII keys.
    return [utf8](CQuizDlg& d) {
        // One event per UTF-16 unit is enough here, as each Hangul syllable fits in a single
        // QChar.
        for (const QChar ch : QString::fromUtf8(utf8)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            // sendEvent delivers synchronously and does not take ownership, so the event can live
            // on the stack.
            QApplication::sendEvent(d.answerEdit(), &press);
        }
    };
}

// With times set to 0 nothing is pressed, which gives the case where neither O nor X is chosen.
std::function<void(CQuizDlg&)> Press(bool o, int times = 1) {
    return [o, times](CQuizDlg& d) {
        for (int i = 0; i < times; ++i) QTest::mouseClick(o ? d.buttonO() : d.buttonX(), Qt::LeftButton);
    };
}

std::vector<AnswerCase> AnswerCases() {
    const QuizData single = Question(0, 0, {0, 1, 0, 0, 0});
    const QuizData multi = Question(0, 0, {1, 0, 1, 0, 0});
    // Code 2 shows three choices, so the flags on 4 and 5 must not count: checking 1 and 3 is the
    // full answer.
    const QuizData three = Question(0, 2, {1, 0, 1, 1, 1});
    // A choice answer must match the flags exactly, so an extra or a missing box is wrong. Typed
    // answers are compared with case and spaces intact. Where an unknown kind or choice code shows
    // nothing to answer, the empty answer counts as right, so such a quiz can still be closed.
    return {
        {"SingleRight", single, Choose({2}), true, "2"},
        {"SingleAfterAnotherRight", single, Choose({5, 2}), true, "2"},
        {"SingleWrong", single, Choose({3}), false, "3"},
        {"SingleNone", single, Choose({}), false, ""},
        {"MultiRight", multi, Choose({1, 3}), true, "1,3"},
        {"MultiExtra", multi, Choose({1, 3, 4}), false, "1,3,4"},
        {"MultiMissing", multi, Choose({1}), false, "1"},
        {"ThreeIgnoresFourAndFive", three, Choose({1, 3}), true, "1,3"},
        {"ThreeWrong", three, Choose({1}), false, "1"},
        {"UnknownChoiceCode", Question(0, 5, {1, 1, 1, 1, 1}), Choose({}), true, ""},
        {"ShortExact", ShortAnswer(), Type("가우스 법칙"), true, "가우스 법칙"},
        {"ShortSecondAnswer", ShortAnswer(), Type("Gauss"), true, "Gauss"},
        {"ShortCase", ShortAnswer(), Type("gauss"), false, "gauss"},
        {"ShortExtraSpace", ShortAnswer(), Type("가우스  법칙"), false, "가우스  법칙"},
        {"ShortTrailingSpace", ShortAnswer(), Type("Gauss "), false, "Gauss "},
        {"ShortEmptyMatchesNoEmptyAnswer", ShortAnswer(), Type(""), false, ""},
        {"TrueO", TrueFalse(1), Press(true), true, "O"},
        {"TrueX", TrueFalse(1), Press(false), false, "X"},
        {"TrueNeither", TrueFalse(1), Press(true, 0), false, ""},
        {"TrueOTwiceIsX", TrueFalse(1), Press(true, 2), false, "X"},
        {"FalseX", TrueFalse(0), Press(false), true, "X"},
        {"FalseO", TrueFalse(0), Press(true), false, "O"},
        {"UnknownKind", Question(9), Choose({}), true, ""},
    };
}

class QuizAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(QuizAnswerTest, AnswerButtonTellsWrongOrExplainsAndCloses) {
    const AnswerCase& c = GetParam();
    UiScript ui;
    CQuizDlg dlg(c.quiz, {});
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    c.answer(dlg);
    // Read before the button is pressed, to show that the verdict and the text follow from the
    // state of the controls alone.
    EXPECT_EQ(dlg.IsAnswerCorrect(), c.correct);
    EXPECT_EQ(dlg.AnswerText(), QString::fromUtf8(c.answerText));

    std::vector<std::pair<QString, bool>> checked;
    QObject::connect(&dlg, &CQuizDlg::AnswerChecked,
                     [&](const QString& answer, bool correct) { checked.emplace_back(answer, correct); });
    QTest::mouseClick(dlg.checkButton(), Qt::LeftButton);
    // Comparing the whole list also proves that one click emits the signal exactly once.
    EXPECT_EQ(checked, (std::vector<std::pair<QString, bool>>{{QString::fromUtf8(c.answerText), c.correct}}));
    const std::vector<UiShown> shown = ui.shown();
    // Stops the test here if there is no message, since shown[0] is read next.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, UiShown::Message);
    EXPECT_EQ(shown[0].buttons, MsgButtons::Ok);
    if (c.correct) {
        EXPECT_EQ(shown[0].text, "두 번째가 맞습니다");
        EXPECT_EQ(shown[0].caption, "해설");
        EXPECT_EQ(shown[0].icon, MsgIcon::Question);
        EXPECT_TRUE(dlg.answered());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    } else {
        EXPECT_EQ(shown[0].text, "틀렸습니다");
        EXPECT_EQ(shown[0].caption, "오답");
        EXPECT_EQ(shown[0].icon, MsgIcon::Stop);
        EXPECT_FALSE(dlg.answered());
        EXPECT_TRUE(dlg.isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(QuizKinds, QuizAnswerTest, ::testing::ValuesIn(AnswerCases()),
                         [](const ::testing::TestParamInfo<AnswerCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// --- closing -----------------------------------------------------------------------------------

TEST_F(QuizControlsTest, EscapeAndTheCloseBoxLeaveAnUnansweredQuizOpen) {
    Open(Question(0, 0, {0, 1, 0, 0, 0}));
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    // A key press that the focused child ignores travels up to the dialog, so Escape is tried from
    // a choice box as well.
    QTest::keyClick(dlg_->choiceBox(0), Qt::Key_Escape);
    EXPECT_TRUE(dlg_->isVisible());
    // Escape is swallowed silently; only an attempt to close the window brings up the reminder.
    EXPECT_TRUE(ui_.shown().empty());

    EXPECT_FALSE(dlg_->close());
    EXPECT_TRUE(dlg_->isVisible());
    const std::vector<UiShown> shown = ui_.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "문제를 풀어야 합니다.");
    EXPECT_EQ(shown[0].caption, "알림");
    EXPECT_EQ(shown[0].icon, MsgIcon::Information);

    // A wrong answer does not unlock closing either.
    ClickChoice(1);
    Click(dlg_->checkButton());
    EXPECT_FALSE(dlg_->close());
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_EQ(ui_.messageTexts(),
              (QStringList{"문제를 풀어야 합니다.", "틀렸습니다", "문제를 풀어야 합니다."}));
}

TEST(QuizDlgTest, ModalRunReturnsOnlyAfterTheRightAnswer) {
    UiScript ui;
    CQuizDlg dlg(TrueFalse(0), {});
    // exec blocks until the dialog finishes, so the input is queued beforehand and runs inside its
    // event loop.
    QTimer::singleShot(0, &dlg, [&dlg] {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.close();
        // X is right for this quiz, so O produces the wrong-answer message and the loop keeps
        // running. The later click on X also releases O, and the second check then ends exec.
        QTest::mouseClick(dlg.buttonO(), Qt::LeftButton);
        QTest::mouseClick(dlg.checkButton(), Qt::LeftButton);
        QTest::mouseClick(dlg.buttonX(), Qt::LeftButton);
        QTest::mouseClick(dlg.checkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(dlg.answered());
    // Three messages for five attempts to act: the refused close, the wrong O and the explanation
    // after X. Escape adds none.
    EXPECT_EQ(ui.messageTexts(), (QStringList{"문제를 풀어야 합니다.", "틀렸습니다", "두 번째가 맞습니다"}));
}

}  // namespace
}  // namespace halvio
