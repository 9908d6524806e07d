#pragma once

// The quiz dialog: a question with its choice boxes, answer box or O/X buttons, laid out by the
// length of its texts. It closes only after a correct answer; Escape is swallowed and the close
// box only reminds the student to answer, so the lecture cannot go on past an unsolved question.
// UI thread only.

#include "player/document/quiz_data.h"

#include <QDialog>
#include <QRect>
#include <QString>

#include <array>
#include <string>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace halvio {

// Where each control of a question goes, in client pixels; an empty rectangle is not placed.
struct QuizLayout {
    QRect question;
    std::array<QRect, 5> boxes;
    std::array<QRect, 5> texts;
    QRect answer;
    QRect buttonO;
    QRect buttonX;
    QRect check;
    int row = 0;  // y of the answer check button
};

// Height of a text of byteLength bytes in a column width pixels wide: 12 pixels a line, about
// 8 pixels a byte.
int QuizTextHeight(std::size_t byteLength, int width);
// How many choices a choice count code shows: 5, 4, 3, or 0 for an unknown code.
int QuizChoiceCount(std::int32_t choiceCode);
QuizLayout LayOutQuiz(const QuizData& quiz);

class CQuizDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 232;
    static constexpr int kQuestionId = 1171;
    static constexpr std::array<int, 5> kChoiceTextIds{1166, 1167, 1168, 1169, 1170};
    static constexpr std::array<int, 5> kChoiceBoxIds{1174, 1173, 1176, 1177, 1178};
    static constexpr int kAnswerId = 1175;
    static constexpr int kOId = 1163;
    static constexpr int kXId = 1164;
    static constexpr int kCheckId = 1;

    // courseCp949: the lecture's course name; the caption falls back to "문제풀이" when it is empty.
    CQuizDlg(QuizData quiz, std::string_view courseCp949, QWidget* parent = nullptr);
    ~CQuizDlg() override;

    bool answered() const { return answered_; }
    const QuizData& quiz() const { return quiz_; }

    QLabel* questionLabel() const { return question_; }
    QCheckBox* choiceBox(int i) const { return boxes_[static_cast<std::size_t>(i)]; }
    QLabel* choiceText(int i) const { return texts_[static_cast<std::size_t>(i)]; }
    QLineEdit* answerEdit() const { return answer_; }
    QPushButton* buttonO() const { return o_; }
    QPushButton* buttonX() const { return x_; }
    QPushButton* checkButton() const { return check_; }

    // Whether the controls as they stand answer the question.
    bool IsAnswerCorrect() const;
    // The answer as the controls give it, for the trace: the checked choices numbered from 1 and
    // joined by commas, the typed text, or "O" / "X" (empty when nothing is chosen).
    QString AnswerText() const;

    // Ends the dialog without an answer: only when the lecture closes under it.
    void CloseUnanswered() { QDialog::done(QDialog::Rejected); }

signals:
    void Shown();
    // The answer check button was pressed; sent before the message box shows.
    void AnswerChecked(const QString& answer, bool correct);

public slots:
    // The answer check button: tells the student "wrong" or shows the explanation and closes.
    void OnCheckAnswer();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnChoiceClicked(int index, bool checked);

    QuizData quiz_;
    bool answered_ = false;
    QLabel* question_;
    std::array<QCheckBox*, 5> boxes_{};
    std::array<QLabel*, 5> texts_{};
    QLineEdit* answer_;
    QPushButton* o_;
    QPushButton* x_;
    QPushButton* check_;
};

}  // namespace halvio
