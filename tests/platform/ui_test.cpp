/*
 * Exercises the message, file and colour dialog functions with a UiScript alive, whose queued
 * answers replace the user, and without one, where a real QMessageBox opens and a timer clicks it.
 * Two tests call MessageBox from a worker thread, so what crosses threads is guarded by a mutex,
 * an atomic flag or a join. A table then checks how '|' separated filter strings become Qt's ';;'
 * form.
 */
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <thread>

#include "test_support.h"

namespace halvio {
namespace {

TEST(Ui, ScriptAnswersAndRecordsWhatWasShown) {
    // No dialog call receives this object: it takes effect by being alive.
    UiScript script;
    script.QueueMessage(MsgAnswer::Cancel);
    UiAnswer open;
    open.path = "/tmp/lecture.KOB";
    // Two answers serve four calls: the second box falls back to Ok and the colour dialog to no
    // value.
    script.Queue(open);

    EXPECT_EQ(MessageBox("재생기를 업데이트 합니다.", QString(), MsgButtons::OkCancel, MsgIcon::Question),
              MsgAnswer::Cancel);
    EXPECT_EQ(GetOpenFileName(nullptr, "열기", "/tmp", "KOB 파일(*.KOB)|*.KOB||"), "/tmp/lecture.KOB");
    EXPECT_EQ(MessageBox("틀렸습니다", "오답", MsgButtons::Ok, MsgIcon::Stop), MsgAnswer::Ok);  // default
    EXPECT_FALSE(ChooseColor(nullptr, Qt::red).has_value());

    const auto shown = script.shown();
    // Unanswered calls are recorded too. A shorter list must stop the test here, before the
    // indexing below.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, UiShown::Message);
    EXPECT_EQ(shown[0].caption, "Halvio 재생기");  // the application title when none is given
    EXPECT_EQ(shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(shown[1].kind, UiShown::OpenFile);
    // For a file dialog the recorded caption is the filter string, not the title "열기".
    EXPECT_EQ(shown[1].caption, "KOB 파일(*.KOB)|*.KOB||");
    EXPECT_EQ(shown[2].caption, "오답");
    EXPECT_EQ(script.messageTexts(), QStringList({"재생기를 업데이트 합니다.", "틀렸습니다"}));
}

TEST(Ui, MessageFromAnotherThreadIsAnsweredAndObserved) {
    UiScript script;
    QStringList observed;
    std::mutex m;
    // The observer holds references to locals, so it is cleared before they go out of scope.
    SetMessageObserver([&](const QString& text, const QString& caption) {
        std::lock_guard lock(m);
        observed << text + "|" + caption;
    });
    std::thread worker([] { MessageBox("Lock"); });
    worker.join();
    SetMessageObserver(nullptr);
    EXPECT_EQ(script.messageTexts(), QStringList{"Lock"});
    EXPECT_EQ(observed, QStringList{"Lock|Halvio 재생기"});
}

TEST(Ui, RealMessageBoxRunsOnTheUiThreadForAWorker) {
    // No script: a real box appears; a timer on the UI thread presses its Cancel button.
    QString seenText, seenTitle;
    QTimer timer;
    // The text and title are copied before the click, because the click closes the box.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            seenText = box->text();
            seenTitle = box->windowTitle();
            box->button(QMessageBox::Cancel)->click();
        }
    });
    timer.start(20);
    MsgAnswer answer = MsgAnswer::Ok;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = MessageBox("파일의 크기가 0 입니다.", "알림", MsgButtons::OkCancel);
        done = true;
    });
    // Joining first would block the UI thread while the worker waits for a box that needs that
    // thread.
    ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
    worker.join();
    EXPECT_EQ(answer, MsgAnswer::Cancel);
    EXPECT_EQ(seenText, "파일의 크기가 0 입니다.");
    EXPECT_EQ(seenTitle, "알림");
}

TEST(Ui, FilterConversion) {
    // Label and pattern alternate. The label is kept whole, even with a pattern of its own, and
    // ';' between patterns becomes a space inside the parentheses.
    const std::pair<const char*, const char*> table[] = {
        {"KOB 파일(*.KOB)|*.KOB||", "KOB 파일(*.KOB) (*.KOB)"},
        {"RTF(*.rtf)|*.rtf|Text(*.txt)|*.txt||", "RTF(*.rtf) (*.rtf);;Text(*.txt) (*.txt)"},
        {"Pictures|*.jpg;*.png||", "Pictures (*.jpg *.png)"},
        {"", ""}};
    for (auto [in, out] : table)
        EXPECT_EQ(ConvertFilter(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

}  // namespace
}  // namespace halvio
