/*
 * Shows progress while an archive is unpacked and lets the user stop it. UnKOB runs the archiver
 * inside the call; the range, step, done and cancelled messages arrive through event() and end in
 * WindowProc, which updates the bar and the counter. Closing the window during that call only asks
 * the archiver to cancel, and UnKOB then decides whether to tell the user. The MakeKob calls go
 * straight to the archiver. The total is shared by all dialogs, so two unpacking at once would
 * overwrite each other's count.
 */
#include "kob/dlg/kob_dlg.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QRect>

#include <algorithm>
#include <climits>

#include "kob/kob_format.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ui.h"

namespace halvio {

namespace {

// Shared by every dialog of the library, as the progress total always was.
int g_total = 0;

// The dialog's template, in dialog units of its font.
constexpr int kDialogWidth = 179, kDialogHeight = 27;
constexpr QRect kProgressRect(7, 7, 122, 12);
constexpr QRect kCounterRect(133, 8, 38, 11);

// Caps before narrowing, so 3000000000 becomes 2147483647 instead of a negative count.
int ToInt(WPARAM w) { return static_cast<int>(std::min<WPARAM>(w, INT_MAX)); }

}  // namespace

CKOBDlg::CKOBDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      messages_(this),
      progress_(new QProgressBar(this)),
      counter_(new QLabel(this)) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("강의 자료 풀기"));
    QFont font(QStringLiteral("굴림"));
    font.setPointSize(9);
    setFont(font);

    // Built from the font set above: the template's units scale with it, so another font resizes
    // the bar, the counter and the window together.
    const DialogUnits units(font);
    progress_->setObjectName(QString::number(kProgressId));
    progress_->setTextVisible(false);
    progress_->setGeometry(units.Rect(kProgressRect));
    counter_->setObjectName(QString::number(kCounterId));
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter_->setGeometry(units.Rect(kCounterRect));
    setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));

    archiver_.SetMessageSink(&messages_);
    // A progress window is no reason to keep the program: closing the main window still quits.
    setAttribute(Qt::WA_QuitOnClose, false);
}

CKOBDlg::~CKOBDlg() = default;

bool CKOBDlg::Create(QWidget* parent) {
    // The flags are passed on because setParent without them would turn the dialog into a child
    // widget inside its parent.
    if (parent) setParent(parent, windowFlags());
    // Set-up runs once, whether Create is called first or the first show gets here; a later call
    // can still change the parent.
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    return true;
}

bool CKOBDlg::OnInitDialog() {
    DoDataExchange();
    archiver_.SetNotifyTarget(this);
    return true;
}

void CKOBDlg::DoDataExchange() { counter_->setText(counterText_); }

void CKOBDlg::showEvent(QShowEvent* e) {
    Create();
    QDialog::showEvent(e);
}

bool CKOBDlg::event(QEvent* e) {
    if (DispatchWindowMessage(*this, e)) return true;
    return QDialog::event(e);
}

int CKOBDlg::total() { return g_total; }

void CKOBDlg::closeEvent(QCloseEvent* e) {
    if (!unpacking_) {
        QDialog::closeEvent(e);
        return;
    }
    // The caller destroys the dialog once the unpack has returned.
    e->ignore();
    cancelledByUser_ = true;
    archiver_.Cancel();
}

// Escape comes here without a close event, so the same guard is needed in both places.
void CKOBDlg::reject() {
    if (unpacking_) {
        cancelledByUser_ = true;
        archiver_.Cancel();
        return;
    }
    QDialog::reject();
}

LRESULT CKOBDlg::WindowProc(unsigned message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_KOB_RANGE:
            g_total = ToInt(wParam);
            progress_->setRange(1, g_total);
            break;
        case WM_KOB_STEP: {
            // The counter shows the step as sent, while the bar is held to its range: step 15 of
            // 12 reads "15/12" with the bar at 12.
            counterText_ = QString::asprintf("%d/%d", ToInt(wParam), g_total);
            DoDataExchange();
            // A progress bar clamps its position into its range rather than ignoring it.
            const int lo = progress_->minimum(), hi = std::max(progress_->minimum(), progress_->maximum());
            progress_->setValue(std::clamp(ToInt(wParam), lo, hi));
            break;
        }
        case WM_KOB_DONE:
            g_total = 0;
            break;
        case WM_KOB_CANCELLED:
            g_total = 0;
            MessageBox(QStringLiteral("취소되었습니다."), QString(), MsgButtons::Ok, MsgIcon::None, this);
            break;
        default:
            break;
    }
    return 0;
}

int CKOBDlg::MakeKob(const QString* files, int count, const QString& archivePath, const QString& folderName) {
    // A null array or a count of zero or less gives an empty list.
    QStringList list;
    for (int i = 0; files && i < count; ++i) list << files[i];
    return archiver_.MakeKob(list, archivePath, folderName);
}

int CKOBDlg::MakeKob(const QStringList& files, const QString& archivePath, const QString& folderName) {
    return archiver_.MakeKob(files, archivePath, folderName);
}

int CKOBDlg::MakeKobDir(const QString& folder, const QString& archivePath, const QString& folderName) {
    return archiver_.MakeKobDir(folder, archivePath, folderName);
}

QString CKOBDlg::UnKOB(const QString& archivePath, const QString& destination) {
    unpacking_ = true;
    // Cleared for each run, so that an earlier cancel cannot bring up the message after this one.
    cancelledByUser_ = false;
    const QString result = archiver_.UnKOB(archivePath, destination);
    // Cleared before the message box opens, so closing the dialog from then on is an ordinary
    // close.
    unpacking_ = false;
    // Said only to a user who cancelled here: a program that is quitting asks nothing more.
    if (IsKobCancelled(result) && cancelledByUser_ && !archiver_.quitRequested())
        SendWindowMessage(this, WM_KOB_CANCELLED);
    return result;
}

}  // namespace halvio
