#include "upkeeper/upkeeper_dlg.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cstdint>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/ui/dialog_units.h"
#include "update/update_request.h"
#include "upkeeper/about_dlg.h"
#include "upkeeper/installed_release.h"
#include "upkeeper/package_verifier.h"
#include "upkeeper/upkeeper_icon.h"
#include "upkeeper/upkeeper_trace.h"

namespace halvio {

namespace {

// The dialog's template, in dialog units of its font.
constexpr int kDialogWidth = 171, kDialogHeight = 61;
// Left, top, width and height in dialog units; they become pixels only in the constructor, once
// the font is known.
constexpr QRect kButtonRect(60, 44, 50, 14);
constexpr QRect kProgressRect(33, 30, 108, 8);
constexpr QRect kProgressLabelRect(5, 30, 26, 8);
constexpr QRect kLine1Rect(5, 6, 113, 8);
constexpr QRect kLine2Rect(5, 16, 115, 8);
constexpr QRect kPercentRect(144, 30, 24, 8);

const QString kStartText = QStringLiteral("업데이트 시작");
const QString kIdleText = QStringLiteral("다운로드");
const QString kStopText = QStringLiteral("중 지");
// The spaced-out word reads as two syllables to a screen reader.
const QString kStopName = QStringLiteral("중지");

}  // namespace

CUpkeeperDlg::CUpkeeperDlg(Config config, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      config_(std::move(config)),
      connectTimer_(new QTimer(this)),
      answerTimer_(new QTimer(this)),
      network_(new QNetworkAccessManager(this)),
      button_(new QPushButton(kStartText, this)),
      progress_(new QProgressBar(this)),
      percent_(new QLabel(this)) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("자동 업데이트"));
    setWindowIcon(UpkeeperIcon());
    QFont font(QStringLiteral("굴림"));
    font.setPointSize(9);
    setFont(font);
    const DialogUnits units(font);

    auto* line1 = new QLabel(QStringLiteral("업데이트 파일을 다운로드 중입니다."), this);
    line1->setGeometry(units.Rect(kLine1Rect));
    auto* line2 = new QLabel(QStringLiteral("잠시만 기다려 주세요..."), this);
    line2->setGeometry(units.Rect(kLine2Rect));
    auto* progressLabel = new QLabel(QStringLiteral("진행률 :"), this);
    progressLabel->setGeometry(units.Rect(kProgressLabelRect));
    progress_->setObjectName(QString::number(kProgressId));
    progress_->setTextVisible(false);
    progress_->setGeometry(units.Rect(kProgressRect));
    progress_->setAccessibleName(QStringLiteral("진행률"));
    percent_->setObjectName(QString::number(kPercentId));
    percent_->setGeometry(units.Rect(kPercentRect));
    button_->setObjectName(QString::number(kButtonId));
    button_->setDefault(true);
    button_->setGeometry(units.Rect(kButtonRect));
    connect(button_, &QPushButton::clicked, this, &CUpkeeperDlg::OnOK);
    setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));
    // A screen reader goes through the children in their order: that of the layout, top down.
    for (QWidget* below :
         {static_cast<QWidget*>(progress_), static_cast<QWidget*>(percent_), static_cast<QWidget*>(button_)})
        below->raise();

    // The desktop offers no system menu to extend: the About item is in the dialog's context menu.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    auto* about = new QAction(QStringLiteral("자동 업데이트 정보(&A)..."), this);
    about->setObjectName(QString::number(kAboutCommand));
    connect(about, &QAction::triggered, this, &CUpkeeperDlg::OnAbout);
    addAction(separator);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The one button has the focus from the start and Tab never moves it: its focus is drawn from
    // the start, as once keys have moved it.
    setAttribute(Qt::WA_KeyboardFocusChange);

    connectTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, &CUpkeeperDlg::OnConnectTimeout);
    answerTimer_->setSingleShot(true);
    connect(answerTimer_, &QTimer::timeout, this, &CUpkeeperDlg::OnAnswerTimeout);
}

// As a child object download_ would otherwise be deleted only in QObject's destructor, after
// package_, the file it writes to, is gone. The socket is dropped here too, so that its closing
// signals do not reach a half-destroyed dialog.
CUpkeeperDlg::~CUpkeeperDlg() {
    DropSocket();
    delete download_;
}

QString CUpkeeperDlg::ConnectFailedText(const QString& host, int port) {
    return QStringLiteral("서버(%1:%2)와 연결하는데 실패했습니다.").arg(host).arg(port);
}
QString CUpkeeperDlg::SilentServerText(const QString& host, int port) {
    return QStringLiteral("서버(%1:%2)가 응답하지 않습니다.").arg(host).arg(port);
}
QString CUpkeeperDlg::NoUpdateText() { return QStringLiteral("더이상 업데이트할 항목이 없습니다."); }
QString CUpkeeperDlg::AnswerTooLongText() {
    return QStringLiteral("서버의 응답이 너무 길어 업데이트를 중단합니다.");
}
QString CUpkeeperDlg::PackageTooLargeText(qint64 maxBytes) {
    return QStringLiteral("업데이트 파일이 허용된 크기(%1 바이트)보다 커서 받지 않습니다.").arg(maxBytes);
}
QString CUpkeeperDlg::TooSlowText() {
    return QStringLiteral("업데이트 파일을 받는 속도가 너무 느려 중단합니다.");
}

QString CUpkeeperDlg::NoWritableFolderText(const QString& programFolder, const QString& dataFolder) {
    return QStringLiteral(
               "업데이트 파일을 저장할 수 없습니다.\n프로그램 폴더(%1)에도 데이터 폴더(%2)에도 쓸 수 "
               "없습니다.")
        .arg(programFolder, dataFolder);
}

void CUpkeeperDlg::OnInitDialog() {
    Registry registry;
    std::uint32_t version = 0;
    // Without the installed version there is nothing to compare with: no request.
    if (registry.QueryDword(kRegVersionKey, &version) != RegistryStatus::Ok) return WaitForUser();
    installedVersion_ = int(version);
    if (config_.settings.updateHost.isEmpty()) return WaitForUser();
    request_ = BuildUpdateRequest(config_.settings.servletPath, config_.settings.productCode);
    SendRequest();
    copied_ = false;
}

// The slots are connected and the timer started before connectToHost, so no result of the attempt
// can be missed. A timeout setting of 0 or less becomes 1 ms here and expires almost at once,
// whereas CPackageDownload takes such a value as no limit.
void CUpkeeperDlg::SendRequest() {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &CUpkeeperDlg::OnConnected);
    connect(socket_, &QTcpSocket::readyRead, this, &CUpkeeperDlg::OnReadyRead);
    connect(socket_, &QTcpSocket::errorOccurred, this, &CUpkeeperDlg::OnSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &CUpkeeperDlg::OnServerClosed);
    connectTimer_->start(std::max(1, config_.settings.connectTimeoutMs));
    socket_->connectToHost(config_.settings.updateHost, quint16(config_.settings.updatePort));
}

void CUpkeeperDlg::OnConnected() {
    connectTimer_->stop();
    // From here on an error no longer counts as a failed connection, and the silence timer takes
    // over from the connect timer.
    connected_ = true;
    socket_->write(request_);
    Trace(QStringLiteral("request"), {{"host", config_.settings.updateHost},
                                      {"port", config_.settings.updatePort},
                                      {"text", QString::fromUtf8(request_)}});
    answerTimer_->start(std::max(1, config_.settings.answerTimeoutMs));
}

void CUpkeeperDlg::OnReadyRead() {
    if (!socket_) return;
    answerTimer_->start(std::max(1, config_.settings.answerTimeoutMs));
    while (socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(8192);
        answerBytes_ += piece.size();
        if (answerTaken_) continue;
        if (!parser_.Feed(piece)) {
            DropSocket();
            Show(AnswerTooLongText(), MsgIcon::Stop);
            return WaitForUser();
        }
        CheckAnswer();
    }
}

void CUpkeeperDlg::OnSocketError() {
    if (!socket_) return;
    if (!connected_) {
        DropSocket();
        Show(ConnectFailedText(config_.settings.updateHost, config_.settings.updatePort));
        return WaitForUser();
    }
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError) return;  // the end of the answer
    DropSocket();
    Show(QStringLiteral("서버와 통신하는 중에 오류가 발생했습니다."));
    if (!answerTaken_) WaitForUser();
}

void CUpkeeperDlg::OnServerClosed() {
    if (!socket_) return;
    if (socket_->bytesAvailable() > 0) OnReadyRead();
    // The read above may have completed or refused the answer and dropped the socket; in that case
    // the run has already moved on.
    if (!socket_) return;
    DropSocket();
    if (answerTaken_) return;
    // Ending the parse can settle an answer whose prefix was still open, hence one more check.
    parser_.Finish();
    CheckAnswer();
    // An answer of another protocol: nothing to do but wait to be closed.
    if (!answerTaken_) WaitForUser();
}

void CUpkeeperDlg::OnConnectTimeout() {
    if (!socket_ || connected_) return;
    DropSocket();
    Show(ConnectFailedText(config_.settings.updateHost, config_.settings.updatePort));
    WaitForUser();
}

void CUpkeeperDlg::OnAnswerTimeout() {
    if (!socket_ || answerTaken_) return;
    DropSocket();
    if (!answerBytes_) {
        Show(SilentServerText(config_.settings.updateHost, config_.settings.updatePort));
        return WaitForUser();
    }
    // The server answered and held the connection open: its silence ends the answer, which is
    // read as if it had closed, its last field complete.
    parser_.Finish();
    CheckAnswer();
    if (!answerTaken_) WaitForUser();
}

// Ends the exchange with the server; calling it again does no harm. socket_ is cleared and the
// slots are disconnected before abort, since abort can emit disconnected and would otherwise
// re-enter OnServerClosed. Deletion is deferred because this often runs inside one of the socket's
// own signals.
void CUpkeeperDlg::DropSocket() {
    connectTimer_->stop();
    answerTimer_->stop();
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void CUpkeeperDlg::CheckAnswer() {
    if (answerTaken_) return;
    const UpdateAnswer& answer = parser_.answer();
    // Decided only on complete fields and once the prefix is known (or the answer has ended).
    if (!answer.Counts() || !parser_.Settled()) return;
    answerTaken_ = true;
    DropSocket();
    Trace(QStringLiteral("answer"), {{"V", answer.V}, {"R", answer.R}, {"Z", answer.Z}, {"P", answer.P}});
    if (answer.Z <= installedVersion_) {
        Show(NoUpdateText());
        done(QDialog::Accepted);
        return;
    }
    packageName_ =
        answer.Z == installedVersion_ + 1 ? QStringLiteral("update.dat") : QStringLiteral("fullupdate.dat");
    announcedRelease_ = answer.Z;
    downloadUrl_ = answer.P + packageName_;
    StartDownload();
}

void CUpkeeperDlg::OnOK() {
    if (download_) {
        download_->Stop();
        return;
    }
    StartDownload();
}

QString CUpkeeperDlg::DataFolder() const {
    return config_.settings.dataFolder.isEmpty() ? UserDataFolder() : config_.settings.dataFolder;
}

bool CUpkeeperDlg::OpenPackageFile() {
    QStringList folders;
    if (!config_.programFolder.isEmpty()) folders << config_.programFolder;
    folders << DataFolder();
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QDir().mkpath(folder)) continue;
        // Trying to create the file is the only sure test that the folder can be written.
        auto file =
            std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".update-XXXXXX.part")));
        if (!file->open()) continue;
        installFolder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        package_ = std::move(file);
        return true;
    }
    return false;
}

DownloadLimits CUpkeeperDlg::Limits(qint64 maxBytes) const {
    DownloadLimits limits;
    limits.maxBytes = maxBytes;
    limits.idleTimeoutMs = config_.settings.answerTimeoutMs;
    limits.deadlineMs = config_.download.deadlineMs;
    limits.minBytesPerSec = config_.download.minBytesPerSec;
    limits.rateWindowMs = config_.download.rateWindowMs;
    return limits;
}

void CUpkeeperDlg::Fetch(const QString& url, QIODevice* sink, qint64 maxBytes, bool showProgress,
                         std::function<void(const Fetched&)> next) {
    auto* fetch = new CPackageDownload(network_, this);
    download_ = fetch;
    if (showProgress) connect(fetch, &CPackageDownload::progress, this, &CUpkeeperDlg::OnDownloadProgress);
    connect(
        fetch, &CPackageDownload::finished, this,
        [this, fetch, next = std::move(next)](CPackageDownload::Outcome outcome) {
            const Fetched fetched{outcome, fetch->received(), fetch->total(), fetch->sha256()};
            download_ = nullptr;
            fetch->deleteLater();
            next(fetched);
        },
        Qt::QueuedConnection);
    fetch->Start(QUrl(url), sink, Limits(maxBytes));
}

void CUpkeeperDlg::StartDownload() {
    // One download per run: an answer that comes after the button was pressed changes nothing.
    if (downloadStarted_) return;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    downloadStarted_ = true;
    // Pressed before the answer: there is nothing to fetch, and the dialog closes.
    if (downloadUrl_.isEmpty()) {
        done(QDialog::Rejected);
        return;
    }
    // Without a key nothing can be trusted: nothing is fetched.
    if (const PackageCheck key = CheckKey(config_.settings.updatePublicKey); key != PackageCheck::Verified)
        return Refuse(key);
    SetButtonRunning(true);
    manifestText_ = std::make_unique<QBuffer>();
    manifestText_->open(QIODevice::WriteOnly);
    Fetch(downloadUrl_ + QStringLiteral(".manifest"), manifestText_.get(), UpdateManifest::kMaxBytes, false,
          [this](const Fetched& fetched) { OnManifestFetched(fetched); });
}

bool CUpkeeperDlg::FetchFailed(const Fetched& fetched, PackageCheck failure) {
    switch (fetched.outcome) {
        case CPackageDownload::Outcome::Done:
            return false;
        case CPackageDownload::Outcome::Cancelled:
            package_.reset();
            SetButtonRunning(false);
            done(QDialog::Rejected);
            return true;
        case CPackageDownload::Outcome::TimedOut:
        case CPackageDownload::Outcome::TooSlow:
            package_.reset();
            SetButtonRunning(false);
            Show(TooSlowText(), MsgIcon::Stop);
            done(QDialog::Rejected);
            return true;
        case CPackageDownload::Outcome::Failed:
        case CPackageDownload::Outcome::TooLarge:
            Refuse(failure);
            return true;
    }
    return false;
}

void CUpkeeperDlg::OnManifestFetched(const Fetched& fetched) {
    if (FetchFailed(fetched, PackageCheck::NoManifest)) return;
    signature_ = std::make_unique<QBuffer>();
    signature_->open(QIODevice::WriteOnly);
    Fetch(downloadUrl_ + QStringLiteral(".manifest.sig"), signature_.get(), kMaxSignatureBytes, false,
          [this](const Fetched& next) { OnSignatureFetched(next); });
}

void CUpkeeperDlg::OnSignatureFetched(const Fetched& fetched) {
    // A signature that cannot be had is checked as an empty one: refused as missing.
    const bool missing = fetched.outcome == CPackageDownload::Outcome::Failed ||
                         fetched.outcome == CPackageDownload::Outcome::TooLarge;
    if (!missing && FetchFailed(fetched, PackageCheck::NoSignature)) return;
    const QByteArray signature =
        fetched.outcome == CPackageDownload::Outcome::Done ? signature_->data() : QByteArray();
    const QByteArray text = manifestText_->data();
    signature_.reset();
    manifestText_.reset();
    ManifestExpectation expected;
    expected.announcedRelease = announcedRelease_;
    expected.file = packageName_;
    expected.installedRelease = installedVersion_;
    expected.lastInstalledRelease = ReadInstalledRelease(DataFolder());
    expected.now = QDateTime::currentDateTimeUtc();
    expected.maxBytes = config_.settings.maxPackageBytes;
    const PackageCheck check =
        CheckManifest(text, signature, config_.settings.updatePublicKey, expected, &manifest_);
    Trace(QStringLiteral("manifest"),
          {{"url", downloadUrl_ + QStringLiteral(".manifest")},
           {"release", check == PackageCheck::Verified ? manifest_.release : 0},
           {"floor", std::max(expected.installedRelease + 1, expected.lastInstalledRelease)},
           {"result", PackageCheckName(check)}});
    if (check != PackageCheck::Verified) return Refuse(check);
    if (!OpenPackageFile()) {
        // The user may make room or grant the right and try again, or close. The download needs no
        // thread of its own here, so this is the one way the step can fail: say which.
        Show(NoWritableFolderText(config_.programFolder, DataFolder()), MsgIcon::Stop);
        downloadStarted_ = false;
        SetButtonRunning(false);
        return WaitForUser();
    }
    // The manifest's size is the ceiling: a body without a length cannot run on past it.
    Fetch(downloadUrl_, package_.get(), manifest_.size, true,
          [this](const Fetched& next) { OnPackageDone(next); });
}

void CUpkeeperDlg::OnDownloadProgress(qint64 received, qint64 total) {
    if (total <= 0) return;
    // The product is formed in 64 bits, so large packages do not overflow it. The bar drops the
    // fraction and the label rounds to one decimal: 2 of 3 bytes show as 66 on the bar and 66.7%
    // in the label.
    progress_->setValue(int(received * 100 / total));
    percent_->setText(QString::asprintf("%02.1f%%", double(received) * 100.0 / double(total)));
}

void CUpkeeperDlg::SetButtonRunning(bool running) {
    button_->setText(running ? kStopText : kIdleText);
    button_->setAccessibleName(running ? kStopName : QString());
}

void CUpkeeperDlg::OnPackageDone(const Fetched& fetched) {
    Trace(QStringLiteral("download"), {{"url", downloadUrl_},
                                       {"bytes", fetched.received},
                                       {"total", fetched.total},
                                       {"result", CPackageDownload::OutcomeName(fetched.outcome)}});
    if (fetched.outcome == CPackageDownload::Outcome::Failed) {
        // As any failed download: nothing is kept and the dialog closes without a message.
        package_.reset();
        SetButtonRunning(false);
        done(QDialog::Rejected);
        return;
    }
    // More bytes than the manifest names is a package other than the signed one.
    if (FetchFailed(fetched, PackageCheck::Mismatch)) return;
    SetButtonRunning(false);
    if (!package_->flush()) {
        // The disk refused the last bytes: as a failed download.
        package_.reset();
        done(QDialog::Rejected);
        return;
    }
    const PackageCheck check =
        CheckPackage(manifest_, package_->size() == fetched.received ? fetched.received : -1, fetched.sha256);
    if (check != PackageCheck::Verified) return Refuse(check);
    Trace(QStringLiteral("verified"), {{"ok", true}, {"reason", PackageCheckName(check)}});
    InstallPackage();
}

void CUpkeeperDlg::Refuse(PackageCheck check) {
    Trace(QStringLiteral("verified"), {{"ok", false}, {"reason", PackageCheckName(check)}});
    package_.reset();
    manifestText_.reset();
    signature_.reset();
    SetButtonRunning(false);
    Show(check == PackageCheck::TooLarge ? PackageTooLargeText(config_.settings.maxPackageBytes)
                                         : PackageCheckMessage(check),
         MsgIcon::Stop);
    done(QDialog::Rejected);
}

void CUpkeeperDlg::InstallPackage() {
    const QString target = QDir(installFolder_).filePath(QStringLiteral("update.dat"));
    // An earlier package of that name is replaced.
    if (QFileInfo::exists(target)) QFile::remove(target);
    package_->close();
    if (package_->rename(target)) {
        package_->setAutoRemove(false);
        copied_ = true;
    }
    package_.reset();
    if (copied_) {
        // Kept before the installer runs: a package of an older release is refused from now on.
        const bool recorded = WriteInstalledRelease(DataFolder(), manifest_.release);
        const QString installer = QDir(config_.programFolder).filePath(config_.settings.installerName);
        installerStarted_ = StartDetached(installer, {}, installFolder_);
        Trace(QStringLiteral("installer"), {{"path", installer},
                                            {"folder", installFolder_},
                                            {"release", manifest_.release},
                                            {"recorded", recorded},
                                            {"started", installerStarted_}});
        raise();
        activateWindow();
    }
    done(QDialog::Accepted);
}

void CUpkeeperDlg::AbandonDownload() {
    CPackageDownload* fetch = download_;
    download_ = nullptr;
    // Deleted now, not later: its reply is aborted and nothing more arrives.
    delete fetch;
    package_.reset();
    manifestText_.reset();
    signature_.reset();
    SetButtonRunning(false);
}

// Traced before the box opens, so the text is on record even while the box waits for an answer.
void CUpkeeperDlg::Show(const QString& text, MsgIcon icon) {
    Trace(QStringLiteral("message"), {{"text", text}});
    MessageBox(text, windowTitle(), MsgButtons::Ok, icon, this);
}

// With a user present this does nothing and the dialog simply stays open. In an unattended run the
// close is posted to the event loop, so the slot that called this returns before the dialog ends.
void CUpkeeperDlg::WaitForUser() {
    if (config_.unattended) QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

void CUpkeeperDlg::Trace(const QString& event, const QJsonObject& fields) {
    if (config_.trace) config_.trace->Write(event, fields);
}

void CUpkeeperDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CUpkeeperDlg::reject() {
    // Escape and the close command wait while a download runs: the stop button or the close box
    // ends it.
    if (download_) return;
    QDialog::reject();
}

void CUpkeeperDlg::closeEvent(QCloseEvent* event) {
    // The close box always works, even when the server trickles or stalls.
    if (download_) AbandonDownload();
    QDialog::closeEvent(event);
}

void CUpkeeperDlg::done(int result) {
    if (download_) return;
    // A closed dialog asks nothing more.
    DropSocket();
    // done can run more than once, for example when a close posted by WaitForUser follows another
    // one; the trace records only the first.
    if (!closeTraced_) {
        closeTraced_ = true;
        Trace(QStringLiteral("close"), {{"result", result}});
    }
    QDialog::done(result);
}

}  // namespace halvio
