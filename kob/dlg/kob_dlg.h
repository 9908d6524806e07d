#pragma once

// The KOB library's exported class: the progress dialog "강의 자료 풀기" that owns the archive
// operations. The player constructs it, calls Create() (which runs OnInitDialog and so makes the
// dialog the operations' notify target), shows it, calls UnKOB and destroys it. The operations do
// not show, hide or close the dialog; they post WM_KOB_RANGE, WM_KOB_STEP and WM_KOB_DONE to it and
// let the event loop run between members (at most every 16 ms, and after the first and the last),
// so the bar and the "%d/%d" counter follow.
// The close box and Escape cancel a running unpack; the dialog then says "취소되었습니다.". The
// dialog never keeps the program running: closing the last other window still ends it.
// UI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "kob/dlg/kob_dlg_export.h"
#include "kob/kob_archiver.h"
#include "platform/messages.h"
#include "platform/ui/message_box_sink.h"

class QLabel;
class QProgressBar;

namespace halvio {

class KOB_DLG_EXPORT CKOBDlg : public QDialog, public WindowMessageReceiver {
    Q_OBJECT
public:
    // Control ids of the dialog's template, kept as object names of the widgets.
    static constexpr int kTemplateId = 2000;
    static constexpr int kProgressId = 2001;
    static constexpr int kCounterId = 2002;

    explicit CKOBDlg(QWidget* parent = nullptr);
    ~CKOBDlg() override;

    // Makes the dialog ready for an operation: runs OnInitDialog once (showing the dialog without
    // calling Create does the same). A parent given here replaces the one of the constructor.
    bool Create(QWidget* parent = nullptr);

    // The operations, as CKOBArchiver gives them (see kob_archiver.h).
    int MakeKob(const QString* files, int count, const QString& archivePath, const QString& folderName);
    int MakeKob(const QStringList& files, const QString& archivePath, const QString& folderName);
    int MakeKobDir(const QString& folder, const QString& archivePath, const QString& folderName);
    QString UnKOB(const QString& archivePath, const QString& destination);

    // Escape: cancels a running unpack; otherwise closes as any dialog.
    void reject() override;

    // Sets the archiver's notify target to this dialog. Returns true.
    virtual bool OnInitDialog();
    // Handles the four progress messages; the result is the base's (0).
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

    CKOBArchiver& archiver() { return archiver_; }
    const QString& counterText() const { return counterText_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* counterLabel() const { return counter_; }

    // The module-wide total, shared by every dialog: set by WM_KOB_RANGE, cleared by WM_KOB_DONE
    // and WM_KOB_CANCELLED.
    static int total();

protected:
    // Shows the counter text in its control.
    virtual void DoDataExchange();
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    MessageBoxSink messages_;
    CKOBArchiver archiver_;
    QProgressBar* progress_;
    QLabel* counter_;
    QString counterText_;
    bool initialised_ = false;
    bool unpacking_ = false;
    bool cancelledByUser_ = false;
};

}  // namespace halvio
