/*
 * Builds the modal window that asks one quiz question, judges the answer and decides when the
 * window may close. The constructor creates the controls for all question kinds, and LayOutQuiz
 * works out from the byte lengths of the texts which of them are placed and where. A press of the
 * check button runs IsAnswerCorrect on the controls as they stand and reports the result through
 * AnswerChecked before a message box appears. A right answer sets answered_, the flag that reject
 * and closeEvent consult before they let the window go.
 */
#include "player/holds/quiz_dlg.h"

#include "platform/codepage.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QStyle>

#include <cstring>
#include <utility>

namespace halvio {
namespace {

constexpr int kDialogWidth = 400;
constexpr int kMargin = 10;
constexpr int kQuestionWidth = 380;
constexpr int kChoiceTextX = 50;
constexpr int kChoiceTextWidth = 340;

// Texts are measured as the file holds them: up to a stray zero byte, if any.
std::size_t ByteLength(const std::string& text) { return std::strlen(text.c_str()); }

// The view points into text, so it must not outlive that string.
std::string_view UpToZero(const std::string& text) {
    return std::string_view(text.c_str(), ByteLength(text));
}

int CheckState(const QAbstractButton* button) { return button->isChecked() ? 1 : 0; }

}  // namespace

// The division rounds down and one line is added, so an empty text still gets 12 pixels: 100 bytes
// in 380 pixels give 800 / 380 = 2, plus 1, so 36 pixels. A text that fills its lines exactly gets
// a spare one. The width must not be zero.
int QuizTextHeight(std::size_t byteLength, int width) {
    return (static_cast<int>(byteLength * 8 / static_cast<std::size_t>(width)) + 1) * 12;
}

int QuizChoiceCount(std::int32_t choiceCode) {
    switch (choiceCode) {
        case 0:
            return 5;
        case 1:
            return 4;
        case 2:
            return 3;
        default:
            return 0;
    }
}

// The controls are stacked downwards from the question. With a one-line question (hq = 12) and
// three one-line choices, the choices start at y 37, 59 and 81, and the check button goes to 103.
QuizLayout LayOutQuiz(const QuizData& quiz) {
    QuizLayout layout;
    const int hq = QuizTextHeight(ByteLength(quiz.question), kQuestionWidth);
    layout.question = QRect(kMargin, 5, kQuestionWidth, hq);
    int y = hq + 25;
    // Stands for an unknown question kind, which gets only the question and the check button.
    layout.row = hq + 25;
    switch (quiz.questionKind) {
        case 0: {
            const int n = QuizChoiceCount(quiz.choiceCode);
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const int hi = QuizTextHeight(ByteLength(quiz.choices[k]), kChoiceTextWidth);
                layout.boxes[k] = QRect(kMargin, y, 30, 12);
                layout.texts[k] = QRect(kChoiceTextX, y, kChoiceTextWidth, hi);
                y += hi + 10;
            }
            layout.row = y;
            break;
        }
        case 1:
            layout.answer = QRect(kMargin, y, kQuestionWidth, 20);
            layout.row = hq + 55;
            break;
        case 2:
            layout.buttonO = QRect(kMargin, y, 40, 12);
            // 22 pixels below O: its height of 12 and a gap of 10.
            layout.buttonX = QRect(kMargin, hq + 47, 40, 12);
            layout.row = hq + 69;
            break;
        default:
            break;
    }
    layout.check = QRect(270, layout.row, 120, 24);
    return layout;
}

CQuizDlg::CQuizDlg(QuizData quiz, std::string_view courseCp949, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      quiz_(std::move(quiz)),
      question_(new QLabel(this)),
      answer_(new QLineEdit(this)),
      o_(new QPushButton(QStringLiteral("O"), this)),
      x_(new QPushButton(QStringLiteral("X"), this)),
      check_(new QPushButton(QStringLiteral("정답 확인"), this)) {
    setObjectName(QString::number(kTemplateId));
    setModal(true);
    // "굴림" maps to an installed Hangul face through the application's font substitutions.
    setFont(QFont(QStringLiteral("굴림"), 9));
    setWindowTitle(courseCp949.empty() ? QStringLiteral("문제풀이") : Cp949ToQString(courseCp949));

    question_->setObjectName(QString::number(kQuestionId));
    question_->setWordWrap(true);
    question_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    question_->setText(Cp949ToQString(UpToZero(quiz_.question)));
    // All five pairs exist whatever the question shows, so the other methods can index them
    // without a null check.
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        boxes_[i] = new QCheckBox(QString::number(i + 1), this);
        boxes_[i]->setObjectName(QString::number(kChoiceBoxIds[i]));
        texts_[i] = new QLabel(Cp949ToQString(UpToZero(quiz_.choices[i])), this);
        texts_[i]->setObjectName(QString::number(kChoiceTextIds[i]));
        texts_[i]->setWordWrap(true);
        texts_[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A reader says the choice's words with its number; the label beside the box is not read.
        boxes_[i]->setAccessibleName(QStringLiteral("%1번: %2").arg(i + 1).arg(texts_[i]->text()));
        // The clicked signal comes from the user's action and not from setChecked, so clearing the
        // other boxes in OnChoiceClicked does not call it again.
        connect(boxes_[i], &QCheckBox::clicked, this,
                [this, i](bool checked) { OnChoiceClicked(static_cast<int>(i), checked); });
    }
    setAccessibleDescription(question_->text());
    answer_->setObjectName(QString::number(kAnswerId));
    answer_->setAccessibleName(QStringLiteral("답"));
    o_->setAccessibleName(QStringLiteral("O, 맞다"));
    x_->setAccessibleName(QStringLiteral("X, 틀리다"));
    o_->setObjectName(QString::number(kOId));
    x_->setObjectName(QString::number(kXId));
    o_->setCheckable(true);
    x_->setCheckable(true);
    // O and X always disagree once either has been clicked.
    connect(o_, &QPushButton::clicked, this, [this](bool checked) { x_->setChecked(!checked); });
    // Clicking the button that is already down releases it and presses the other one.
    connect(x_, &QPushButton::clicked, this, [this](bool checked) { o_->setChecked(!checked); });
    check_->setObjectName(QString::number(kCheckId));
    // Enter in the answer box presses this button.
    check_->setDefault(true);
    connect(check_, &QPushButton::clicked, this, &CQuizDlg::OnCheckAnswer);

    // Every control starts hidden; only the placed ones show.
    const QuizLayout layout = LayOutQuiz(quiz_);
    // An empty rectangle hides the control, which is how the controls of the other question kinds
    // stay out of sight.
    auto place = [](QWidget* w, const QRect& r) {
        w->setVisible(!r.isEmpty());
        if (!r.isEmpty()) w->setGeometry(r);
    };
    place(question_, layout.question);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        place(boxes_[i], layout.boxes[i]);
        place(texts_[i], layout.texts[i]);
    }
    place(answer_, layout.answer);
    place(o_, layout.buttonO);
    place(x_, layout.buttonX);
    place(check_, layout.check);

    // The window's outer height holds the caption: the contents get the rest. Before the window
    // is shown its frame is not known, so the caption is what the frame takes.
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // Below the top of the check button come its 24 pixels and a margin of 10, hence 34.
    const QSize outer(kDialogWidth, layout.row + caption + 34);
    // Qt sizes a window without its frame, so the caption is taken off again; the move below
    // positions the frame and therefore centres the outer size.
    setFixedSize(outer.width(), outer.height() - caption);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    }
}

CQuizDlg::~CQuizDlg() = default;

// When exactly one of the shown choices is right, the boxes act like radio buttons; otherwise they
// stay independent. Unchecking is left alone, so the student can clear every box.
void CQuizDlg::OnChoiceClicked(int index, bool checked) {
    if (!checked) return;
    const int n = QuizChoiceCount(quiz_.choiceCode);
    int singles = 0;
    for (int i = 0; i < n; ++i) singles += quiz_.correct[static_cast<std::size_t>(i)] == 1 ? 1 : 0;
    if (singles != 1) return;
    for (int i = 0; i < static_cast<int>(boxes_.size()); ++i) {
        if (i != index) boxes_[static_cast<std::size_t>(i)]->setChecked(false);
    }
}

bool CQuizDlg::IsAnswerCorrect() const {
    switch (quiz_.questionKind) {
        case 0: {
            // Every shown box must match, so a missing choice fails as much as a wrong one. An
            // unknown choice code gives no boxes to compare, and the question then counts as
            // answered.
            const int n = QuizChoiceCount(quiz_.choiceCode);
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                if (CheckState(boxes_[k]) != quiz_.correct[k]) return false;
            }
            return true;
        }
        case 1: {
            // The comparison is made on CP949 bytes, the encoding of the stored answers, and is
            // exact: case and spaces count.
            const std::string typed = QStringToCp949(answer_->text());
            for (const std::string& accepted : quiz_.answers) {
                const std::string_view a = UpToZero(accepted);
                // Empty entries are skipped, or an empty answer box would match them.
                if (!a.empty() && a == typed) return true;
            }
            return false;
        }
        case 2:
            if (CheckState(o_) != quiz_.trueFalse) return false;
            // X is tested too because O and X are both up before the first click: with trueFalse
            // 0, the O test alone would accept a question nobody answered.
            return CheckState(x_) == 1 - quiz_.trueFalse;
        default:
            // An unknown kind passes, since the student has no control to answer it with and could
            // not leave the dialog otherwise.
            return true;
    }
}

QString CQuizDlg::AnswerText() const {
    switch (quiz_.questionKind) {
        case 0: {
            QStringList checked;
            for (int i = 0; i < QuizChoiceCount(quiz_.choiceCode); ++i)
                if (boxes_[static_cast<std::size_t>(i)]->isChecked()) checked << QString::number(i + 1);
            return checked.join(',');
        }
        case 1:
            return answer_->text();
        case 2:
            return o_->isChecked() ? QStringLiteral("O") : x_->isChecked() ? QStringLiteral("X") : QString();
        default:
            return QString();
    }
}

void CQuizDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    emit Shown();
}

void CQuizDlg::OnCheckAnswer() {
    // Judged once, so the signal and the message box agree even if a slot changes the controls.
    const bool correct = IsAnswerCorrect();
    emit AnswerChecked(AnswerText(), correct);
    if (!correct) {
        MessageBox(QStringLiteral("틀렸습니다"), QStringLiteral("오답"), MsgButtons::Ok, MsgIcon::Stop, this);
        return;
    }
    MessageBox(Cp949ToQString(UpToZero(quiz_.explanation)), QStringLiteral("해설"), MsgButtons::Ok,
               MsgIcon::Question, this);
    // Set only after the explanation box returns, so until then a close request is still refused.
    answered_ = true;
    accept();
}

void CQuizDlg::reject() {
    // Only reached from Escape or the close box; neither may end an unanswered question.
    if (answered_) QDialog::reject();
}

// Escape is accepted here so that QDialog does not turn it into reject; other keys, Enter among
// them, keep their usual effect.
void CQuizDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuizDlg::closeEvent(QCloseEvent* event) {
    if (!answered_) {
        MessageBox(QStringLiteral("문제를 풀어야 합니다."), QStringLiteral("알림"), MsgButtons::Ok,
                   MsgIcon::Information, this);
        // Ignoring the event keeps the window open with the student's input intact.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace halvio
