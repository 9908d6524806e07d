/*
 * Drives the archive progress dialog through its own pack and unpack calls, through window
 * messages sent straight to it, and by closing it in the middle of a run. Progress arrives as
 * messages that set the bar, the counter text and a total shared between dialogs. A sent message
 * has taken effect when the call returns, while a posted one waits until events are processed, so
 * some checks are made on both sides of processEvents. A UiScript is created ahead of the dialog
 * to collect the text of message boxes.
 */
#include "kob/dlg/kob_dlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "kob/kob_format.h"
#include "kob_test_util.h"
#include "platform/ui/ui.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::Gzip;
using test::RawArchive;
using test::WriteFile;

TEST(KobDlg, IsTheProgressDialogOfItsTemplate) {
    CKOBDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("강의 자료 풀기"));
    // Comparing pointers shows that the accessors return the very widgets that carry these object
    // names, not second ones.
    EXPECT_EQ(dlg.findChild<QProgressBar*>("2001"), dlg.progressBar());
    EXPECT_EQ(dlg.findChild<QLabel*>("2002"), dlg.counterLabel());
    EXPECT_TRUE(dlg.counterText().isEmpty());
    EXPECT_EQ(dlg.counterLabel()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // The bar sits left of the counter, both inside the dialog.
    EXPECT_LT(dlg.progressBar()->geometry().right(), dlg.counterLabel()->geometry().left());
    EXPECT_TRUE(dlg.rect().contains(dlg.counterLabel()->geometry()));
    EXPECT_GT(dlg.width(), 3 * dlg.height());
    EXPECT_EQ(dlg.archiver().notifyTarget(), nullptr);  // until OnInitDialog
}

TEST(KobDlg, UnpackingShowsTheCounterOfTheLastMember) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString archive = tmp.filePath("a.KOB");
    // The names are the stored ones: lecture.qlz holds a gzip stream and comes out as lecture.qlv
    // in the folder lec.
    WriteFile(
        archive,
        RawArchive("lec", {{"lecture.qlz", Gzip("l"), {}}, {"a.txt", "a", {}}, {"b.qvz", Gzip("b"), {}}}));

    UiScript ui;
    CKOBDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.archiver().notifyTarget(), &dlg);
    dlg.show();
    const QString result = dlg.UnKOB(archive, tmp.path());
    EXPECT_EQ(result, tmp.filePath("lec/lecture.qlv"));
    // Steps count from zero, so three members give 0/3, 1/3 and 2/3. The bar runs from 1 to 3 and
    // likewise ends at 2, not at its maximum.
    EXPECT_EQ(dlg.counterText(), "2/3");  // n-1 over n
    EXPECT_EQ(dlg.counterLabel()->text(), "2/3");
    EXPECT_EQ(dlg.progressBar()->minimum(), 1);
    EXPECT_EQ(dlg.progressBar()->maximum(), 3);
    EXPECT_EQ(dlg.progressBar()->value(), 2);
    // The total outlives UnKOB because the closing message is still in the queue; handling it
    // resets the total but leaves the counter text alone.
    EXPECT_EQ(CKOBDlg::total(), 3);
    QCoreApplication::processEvents();  // WM_KOB_DONE was posted last
    EXPECT_EQ(CKOBDlg::total(), 0);
    EXPECT_EQ(dlg.counterText(), "2/3");
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST(KobDlg, HandlesTheProgressMessages) {
    UiScript ui;
    CKOBDlg dlg;
    CKOBDlg other;  // the total is shared by every dialog
    dlg.show();     // showing without Create initialises the dialog too
    EXPECT_EQ(dlg.archiver().notifyTarget(), &dlg);

    SendWindowMessage(&dlg, WM_KOB_RANGE, 5);
    EXPECT_EQ(CKOBDlg::total(), 5);
    EXPECT_EQ(dlg.progressBar()->maximum(), 5);
    struct Step {
        WPARAM index;
        const char* text;
        int position;
    };
    // The text shows the index as sent, while the bar holds it within 1 to 5: index 0 gives
    // position 1 and index 9 gives position 5.
    for (const Step& s : {Step{0, "0/5", 1}, Step{3, "3/5", 3}, Step{4, "4/5", 4}, Step{9, "9/5", 5}}) {
        SendWindowMessage(&dlg, WM_KOB_STEP, s.index);
        EXPECT_EQ(dlg.counterLabel()->text(), s.text);
        EXPECT_EQ(dlg.progressBar()->value(), s.position);  // kept inside the range
    }
    // The range was set through dlg and is cleared through the other dialog, so the next step on
    // dlg reads a total of zero and shows 2/0.
    SendWindowMessage(&other, WM_KOB_DONE);
    EXPECT_EQ(CKOBDlg::total(), 0);
    SendWindowMessage(&dlg, WM_KOB_STEP, 2);
    EXPECT_EQ(dlg.counterLabel()->text(), "2/0");
    EXPECT_TRUE(ui.messageTexts().isEmpty());

    // Makes the total nonzero again; otherwise the reset by the cancel message could not be told
    // from the one before.
    SendWindowMessage(&dlg, WM_KOB_RANGE, 7);
    PostWindowMessage(&dlg, WM_KOB_CANCELLED);
    QCoreApplication::processEvents();
    EXPECT_EQ(CKOBDlg::total(), 0);
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("취소되었습니다.")});
}

TEST(KobDlg, OperationMessagesAreMessageBoxes) {
    UiScript ui;
    QTemporaryDir tmp;
    CKOBDlg dlg;
    dlg.Create();
    // A missing archive gives both signals: the failure string as result and one message box
    // naming the path.
    EXPECT_TRUE(IsKobFailure(dlg.UnKOB(tmp.filePath("missing.KOB"), tmp.path())));
    EXPECT_EQ(ui.messageTexts(), QStringList{tmp.filePath("missing.KOB") + " No such file or directory"});
    const QString a = tmp.filePath("a.qvo"), b = tmp.filePath("b.txt");
    WriteFile(a, "page");
    WriteFile(b, "text");
    // The third path is the first in capitals. Its file name matches a.qvo apart from case, so
    // MakeKob packs two members and returns 2.
    const QString files[] = {a, b, a.toUpper()};
    EXPECT_EQ(dlg.MakeKob(files, 3, tmp.filePath("p.KOB"), "p"), 2);
    // The archive has no lecture file, so a successful unpack has no path to return. The empty
    // string is distinct from the failure string.
    EXPECT_EQ(dlg.UnKOB(tmp.filePath("p.KOB"), tmp.path()), QString());
    EXPECT_EQ(test::ReadFile(tmp.filePath("p/a.qvo")), QByteArray("page"));
    EXPECT_EQ(dlg.counterText(), "1/2");
}

// The close box and Escape cancel an unpack in progress: the dialog says so, stays for its caller
// to destroy, and nothing unpacked is left. Once the unpack is over, closing just closes.
TEST(KobDlg, ClosingOrEscapeCancelsTheUnpackAndSaysSo) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("c.KOB");
    WriteFile(archive,
              RawArchive("lec", {{"a.txt", "a", {}}, {"b.txt", "b", {}}, {"lecture.qlz", Gzip("l"), {}}}));
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    const struct Case {
        const char* how;
        void (*cancel)(CKOBDlg&);
    } cases[] = {{"close box", [](CKOBDlg& d) { d.close(); }}, {"Escape", [](CKOBDlg& d) { d.reject(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        UiScript ui;
        CKOBDlg dlg;
        dlg.Create();
        dlg.show();
        // Handled while the first member's progress is shown.
        QMetaObject::invokeMethod(
            &dlg, [&dlg, &c] { c.cancel(dlg); }, Qt::QueuedConnection);
        // The queued call can be delivered only while UnKOB itself processes events, so this
        // result also shows that the dialog stays responsive during the work. It must be queued
        // beforehand, since UnKOB does not return until it is done.
        EXPECT_TRUE(IsKobCancelled(dlg.UnKOB(archive, tmp.path())));
        EXPECT_EQ(ui.messageTexts(), QStringList{"취소되었습니다."});
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("lec")));
        EXPECT_TRUE(dlg.isVisible());
        // The first close was spent on cancelling and left the dialog visible. This one finds no
        // unpack running, so it hides the dialog and adds no second message.
        dlg.close();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(ui.messageTexts().size(), 1);
    }
}

}  // namespace
}  // namespace halvio
