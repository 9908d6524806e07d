#pragma once

// The updater's dialog. It asks the update server once more which release is current, fetches the
// matching package (P + "update.dat" for the next release, P + "fullupdate.dat" for a later one)
// with a progress bar and a stop button, fetches the package's detached signature, and only when
// the signature verifies stores the package as update.dat and starts the installer. It installs
// nothing itself and writes nothing to the registry. All network work runs asynchronously on the
// UI thread, so the dialog stays responsive.
//
// update.dat goes to the program folder when that can be written, else to the per-user data
// folder; the installer runs with that folder as its working folder.

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <memory>

#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "update/update_answer.h"
#include "upkeeper/package_download.h"

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTcpSocket;
class QTemporaryFile;
class QTimer;
class QBuffer;

namespace halvio {

class UpkeeperTrace;

class CUpkeeperDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 102;
    static constexpr int kButtonId = 1;
    static constexpr int kProgressId = 1003;
    static constexpr int kPercentId = 1007;
    static constexpr int kAboutCommand = 16;
    static constexpr qint64 kMaxSignatureBytes = 4096;

    struct Config {
        QString programFolder;  // holds upkeeper and the installer
        Settings settings;
        UpkeeperTrace* trace = nullptr;  // not owned; may be null
        // No one watches: every place where the dialog would wait for the user closes it instead.
        bool unattended = false;
    };

    explicit CUpkeeperDlg(Config config, QWidget* parent = nullptr);
    ~CUpkeeperDlg() override;

    // Reads the installed version and sends the request (the dialog's start).
    void OnInitDialog();
    // The button: starts the download of the URL the answer set, or stops a running one.
    void OnOK();
    // A progress report: bytes so far and bytes expected (0: unknown, nothing shown).
    void OnDownloadProgress(qint64 received, qint64 total);

    bool downloading() const { return download_ != nullptr; }
    const QString& downloadUrl() const { return downloadUrl_; }
    // The folder update.dat was written to and the installer started in; empty until then.
    const QString& installFolder() const { return installFolder_; }
    bool installerStarted() const { return installerStarted_; }

    // The message texts.
    static QString ConnectFailedText(const QString& host, int port);
    static QString SilentServerText(const QString& host, int port);
    static QString NoUpdateText();
    static QString AnswerTooLongText();
    static QString PackageTooLargeText(qint64 maxBytes);

    // Escape, the close command and closing wait while a download runs.
    void reject() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SendRequest();
    void OnConnected();
    void OnReadyRead();
    void OnSocketError();
    void OnServerClosed();
    void OnConnectTimeout();
    void OnAnswerTimeout();
    void CheckAnswer();
    void DropSocket();

    void StartDownload();
    void OnPackageDone(CPackageDownload::Outcome outcome);
    void OnSignatureDone(CPackageDownload::Outcome outcome);
    void InstallPackage();
    void SetButtonRunning(bool running);
    // Chooses the folder for update.dat and opens the package's temporary file there.
    bool OpenPackageFile();

    void Show(const QString& text, MsgIcon icon = MsgIcon::None);
    // Where the dialog would wait for the user to close it.
    void WaitForUser();
    void Trace(const QString& event, const QJsonObject& fields = {});
    void OnAbout();

    Config config_;
    int installedVersion_ = 0;
    QByteArray request_;
    QTcpSocket* socket_ = nullptr;
    bool connected_ = false;
    QTimer* connectTimer_;
    QTimer* answerTimer_;
    UpdateAnswerParser parser_;
    bool answerTaken_ = false;
    QString downloadUrl_;

    QNetworkAccessManager* network_;
    CPackageDownload* download_ = nullptr;
    bool downloadStarted_ = false;
    std::unique_ptr<QTemporaryFile> package_;
    std::unique_ptr<QBuffer> signature_;
    QString installFolder_;
    bool copied_ = false;
    bool installerStarted_ = false;
    bool closeTraced_ = false;

    QPushButton* button_;
    QProgressBar* progress_;
    QLabel* percent_;
};

}  // namespace halvio
