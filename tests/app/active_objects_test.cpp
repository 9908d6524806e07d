/*
 * Puts quizzes of several kinds into a real CQuizDlg, lets SetWrongAnswer and SetRightAnswer fill
 * it in, then asks the dialog itself whether the answer is correct and how it reads. Both run on
 * the same dialog, wrong first, so the right answer also has to replace what the wrong one left
 * there.
 */
#include "player/app/active_objects.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "platform/codepage.h"
#include "platform/ui/ui.h"
#include "player/holds/quiz_dlg.h"

namespace halvio {
namespace {

// correct holds one flag per choice, so {0, 0, 1, 0, 0} makes the third choice the right one and
// the expected answer text "3".
QuizData Question(std::int32_t kind, std::int32_t code = 0, std::array<std::int32_t, 5> correct = {}) {
    QuizData q;
    q.questionKind = kind;
    q.choiceCode = code;
    q.correct = correct;
    q.question = QStringToCp949(QStringLiteral("문제"));
    for (std::size_t i = 0; i < q.choices.size(); ++i) q.choices[i] = "choice " + std::to_string(i + 1);
    return q;
}

// Answers are given as CP949 bytes, like the question text. An empty slot accepts nothing: with
// all four empty no right answer exists.
QuizData Short(std::array<std::string, 4> answers) {
    QuizData q = Question(1);
    q.answers = std::move(answers);
    return q;
}

QuizData TrueFalse(std::int32_t answer) {
    QuizData q = Question(2);
    q.trueFalse = answer;
    return q;
}

// Unattended runs answer through the dialog's own controls: the wrong answer must really be
// wrong (the student's "틀렸습니다" shows) and the right one right, or the run would hang.
TEST(UnattendedQuizAnswers, WrongIsWrongAndRightIsRightForEveryKind) {
    struct Case {
        const char* name;
        QuizData quiz;
        bool hasWrong;
        bool hasRight;
        const char* wrongText;
        const char* rightText;
    };
    const Case cases[] = {
        {"single answer", Question(0, 0, {0, 0, 1, 0, 0}), true, true, "1", "3"},
        {"single answer on the first box", Question(0, 0, {1, 0, 0, 0, 0}), true, true, "2", "1"},
        {"several answers", Question(0, 1, {1, 0, 1, 1, 0}), true, true, "2", "1,3,4"},
        {"every shown choice right", Question(0, 2, {1, 1, 1, 0, 0}), true, true, "", "1,2,3"},
        {"unknown choice code", Question(0, 7, {1, 0, 0, 0, 0}), false, true, "", ""},
        {"short answer", Short({"", QStringToCp949(QStringLiteral("목성")), "", ""}), true, true,
         "모르겠습니다", "목성"},
        {"short answer that is the wrong guess",
         Short({QStringToCp949(QStringLiteral("모르겠습니다")), "", "", ""}), true, true, "모르겠습니다?",
         "모르겠습니다"},
        {"short answer without an accepted answer", Short({"", "", "", ""}), true, false, "모르겠습니다",
         "모르겠습니다"},
        {"true", TrueFalse(1), true, true, "X", "O"},
        {"false", TrueFalse(0), true, true, "O", "X"},
        {"unknown kind", Question(5), false, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiScript ui;
        CQuizDlg dialog(c.quiz, {});
        dialog.show();
        EXPECT_EQ(SetWrongAnswer(dialog), c.hasWrong);
        // The cases with an unknown code or kind have no wrong answer to check; below they must
        // count as correct with an empty answer text.
        if (c.hasWrong) {
            EXPECT_FALSE(dialog.IsAnswerCorrect());
            EXPECT_EQ(dialog.AnswerText(), QString::fromUtf8(c.wrongText));
        }
        // Where no right answer exists the wrong guess stays in the dialog, so that case expects
        // the same text twice.
        EXPECT_EQ(SetRightAnswer(dialog), c.hasRight);
        EXPECT_EQ(dialog.IsAnswerCorrect(), c.hasRight);
        EXPECT_EQ(dialog.AnswerText(), QString::fromUtf8(c.rightText));
    }
}

}  // namespace
}  // namespace halvio
