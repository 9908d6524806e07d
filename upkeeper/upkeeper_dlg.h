#pragma once

// The updater's dialog. It asks the update server once more which release is current, picks the
// matching package (P + "update.dat" for the next release, P + "fullupdate.dat" for a later one),
// fetches that package's signed manifest first (package_verifier.h) and then, only when the
// manifest holds, the package itself with a progress bar and a stop button, bounded by the size
// the manifest names, a deadline and a minimum rate. A package whose bytes match the manifest is
// stored as update.dat and the installer started. It installs nothing itself and writes nothing to
// the registry; it keeps the release it handed over in the data folder (installed_release.h). All
// network work runs asynchronously on the UI thread, so the dialog stays responsive, and the close
// box ends a download at once.
//
// update.dat goes to the program folder when that can be written, else to the per-user data
// folder; it is received into a temporary file there and renamed only once it is checked. The
// installer runs with that folder as its working folder.

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "update/update_answer.h"
#include "update/update_manifest.h"
#include "upkeeper/download_settings.h"
#include "upkeeper/package_download.h"
#include "upkeeper/package_verifier.h"

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTcpSocket;
class QTemporaryFile;
class QTimer;
class QBuffer;
class QIODevice;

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
        DownloadSettings download;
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
    static QString TooSlowText();
    // Neither folder the package may go to can be written.
    static QString NoWritableFolderText(const QString& programFolder, const QString& dataFolder);

    // Escape and the close command wait while a download runs; the close box does not (closeEvent).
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
    struct Fetched {
        CPackageDownload::Outcome outcome;
        qint64 received = 0;
        qint64 total = 0;
        QByteArray sha256;
    };
    // One fetch at a time, held in download_ while it runs; next runs once it has ended.
    void Fetch(const QString& url, QIODevice* sink, qint64 maxBytes, bool showProgress,
               std::function<void(const Fetched&)> next);
    DownloadLimits Limits(qint64 maxBytes) const;
    void OnManifestFetched(const Fetched& fetched);
    void OnSignatureFetched(const Fetched& fetched);
    void OnPackageDone(const Fetched& fetched);
    // A fetch that did not end well; true when it was handled (the dialog closes or waits).
    bool FetchFailed(const Fetched& fetched, PackageCheck failure);
    void Refuse(PackageCheck check);
    void InstallPackage();
    // The close box during a download: stop it now and leave no temporary file behind.
    void AbandonDownload();
    void SetButtonRunning(bool running);
    // Chooses the folder for update.dat and opens the package's temporary file there.
    bool OpenPackageFile();
    QString DataFolder() const;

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
    qint64 answerBytes_ = 0;  // received from the update server, headers and all
    QString downloadUrl_;
    QString packageName_;  // update.dat or fullupdate.dat, as the answer chose
    int announcedRelease_ = 0;

    QNetworkAccessManager* network_;
    CPackageDownload* download_ = nullptr;
    bool downloadStarted_ = false;
    std::unique_ptr<QTemporaryFile> package_;
    std::unique_ptr<QBuffer> manifestText_;
    std::unique_ptr<QBuffer> signature_;
    UpdateManifest manifest_;
    QString installFolder_;
    bool copied_ = false;
    bool installerStarted_ = false;
    bool closeTraced_ = false;

    QPushButton* button_;
    QProgressBar* progress_;
    QLabel* percent_;
};

}  // namespace halvio
