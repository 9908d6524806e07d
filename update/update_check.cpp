#include "update/update_check.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/ui/ui.h"
#include "update/update_request.h"

namespace halvio {

namespace {

const QString kUpdaterName = QStringLiteral("upkeeper");

}  // namespace

const QString& CUpdateCheck::PendingQuestion() {
    static const QString text =
        QStringLiteral("재생기를 업데이트 합니다.\r\n\r\n강의를 닫고 재생기를 업데이트 하겠습니까?");
    return text;
}

CUpdateCheck::CUpdateCheck(UpdateCheckSettings settings, QWidget* window, Hooks hooks)
    : settings_(std::move(settings)), window_(window), hooks_(std::move(hooks)) {
    probeTimer_.setSingleShot(true);
    connect(&probeTimer_, &QTimer::timeout, this, [this] { EndProbe(false, QStringLiteral("timeout")); });
    requestTimer_.setSingleShot(true);
    connect(&requestTimer_, &QTimer::timeout, this, &CUpdateCheck::OnRequestTimeout);
}

CUpdateCheck::~CUpdateCheck() {
    if (probe_) probe_->disconnect(this);
    if (socket_) {
        socket_->disconnect(this);
        socket_->Close();
    }
}

// --- the probe ------------------------------------------------------------------------------------

void CUpdateCheck::StartProbe() {
    if (settings_.host.isEmpty() || probed_) return;
    probed_ = true;
    probe_ = std::make_unique<QTcpSocket>();
    QTcpSocket* probe = probe_.get();
    // The connection is only a test: it is dropped as soon as it stands.
    connect(probe, &QTcpSocket::connected, this, [this] { EndProbe(true); });
    connect(probe, &QTcpSocket::errorOccurred, this, [this, probe](QAbstractSocket::SocketError) {
        if (probe_.get() == probe) EndProbe(false, probe->errorString());
    });
    probeTimer_.start(settings_.connectTimeoutMs);
    probe->connectToHost(settings_.host, quint16(settings_.port));
}

void CUpdateCheck::EndProbe(bool connected, const QString& error) {
    if (!probe_) return;
    probeTimer_.stop();
    probe_->disconnect(this);
    probe_->abort();
    // Not deleted inside its own signal; at the latest it goes with the check.
    QTcpSocket* probe = probe_.release();
    probe->setParent(this);
    probe->deleteLater();
    QJsonObject fields{{"host", settings_.host}, {"port", settings_.port}, {"connected", connected}};
    if (!error.isEmpty()) fields.insert("error", error);
    Trace("probe", fields);
    PostWindowMessage(window_, WM_UPDATE_PROBE, connected ? 1 : 0, 0);
}

// --- the request -------------------------------------------------------------------------------

void CUpdateCheck::OnUpdateProbe(WPARAM wParam) {
    answered_ = true;
    if (wParam != 1) return;
    if (socket_ || !requestText_.isEmpty()) return;  // one request per run
    requestText_ = BuildUpdateRequest(settings_.servletPath, settings_.productCode);
    socket_ = new CUpdateSocket(this, this);
    connected_ = false;
    requestTimer_.start(settings_.connectTimeoutMs);
    socket_->connectToHost(settings_.host, quint16(settings_.port));
}

void CUpdateCheck::OnSocketConnected(CUpdateSocket* socket) {
    if (socket != socket_) return;
    connected_ = true;
    socket->write(requestText_);
    Trace("request", {{"request", QString::fromLatin1(requestText_)}});
    requestTimer_.start(settings_.answerTimeoutMs);
}

void CUpdateCheck::OnSocketReceive(CUpdateSocket* socket, const QByteArray& piece) {
    if (socket != socket_) return;
    answered_ = true;
    if (!parser_.Feed(piece)) {
        Trace("answer", {{"error", "too long"}, {"bytes", socket->bytesReceived()}});
        EndRequest();
        return;
    }
    requestTimer_.start(settings_.answerTimeoutMs);  // silence counts from the last piece
    const qsizetype start = socket->text().indexOf("V=");
    answerText_ = start < 0 ? socket->text() : socket->text().mid(start);
    CheckAnswer(false);
}

void CUpdateCheck::OnSocketClose(CUpdateSocket* socket) {
    if (socket != socket_) return;
    answered_ = true;
    parser_.Finish();
    CheckAnswer(true);
    EndRequest();
}

void CUpdateCheck::OnSocketError(CUpdateSocket* socket, QAbstractSocket::SocketError) {
    if (socket != socket_) return;
    answered_ = true;
    const QString error = socket->errorString();
    if (connected_) {
        Trace("answer", {{"error", error}});
        // The server was there and broke off: unlike a server that cannot be reached, this is said.
        MessageBox(QStringLiteral("서버와 통신하는 중에 오류가 발생했습니다."), QString(), MsgButtons::Ok,
                   MsgIcon::None, window_);
    } else {
        Trace("request", {{"error", error}});
    }
    EndRequest();
}

void CUpdateCheck::OnRequestTimeout() {
    if (!socket_) return;
    // A server that answered and then held the connection open has ended its answer by its
    // silence: what came is read as if it had closed, its last field complete.
    if (connected_ && socket_->bytesReceived() > 0) {
        Trace("answer", {{"end", "timeout"}});
        parser_.Finish();
        CheckAnswer(true);
        EndRequest();
        return;
    }
    Trace(connected_ ? "answer" : "request", {{"error", "timeout"}});
    EndRequest();
}

void CUpdateCheck::EndRequest() {
    requestTimer_.stop();
    if (!socket_) return;
    CUpdateSocket* socket = socket_;
    socket_ = nullptr;
    socket->Close();
    socket->deleteLater();
}

// --- the answer --------------------------------------------------------------------------------------

void CUpdateCheck::CheckAnswer(bool complete) {
    if (decided_) return;
    const UpdateAnswer& answer = parser_.answer();
    const bool valid = answer.Counts();
    const bool newer = valid && answer.Z > settings_.programVersion;
    Trace("answer", {{"V", answer.V},
                     {"R", answer.R},
                     {"Z", answer.Z},
                     {"P", answer.P},
                     {"complete", complete},
                     {"update", newer}});
    if (!valid) return;
    downloadPrefix_ = answer.P;
    if (!newer) return;
    decided_ = true;
    EndRequest();  // nothing later in the answer can take the release back
    if (hooks_.lectureOpen && hooks_.lectureOpen()) {
        updatePending_ = true;
        Trace("pending", {{"Z", answer.Z}});
        return;
    }
    HandOver(QStringLiteral("NULL"));
}

bool CUpdateCheck::AskPendingUpdate(const QString& archive) {
    if (!updatePending_) return false;
    const MsgAnswer answer =
        MessageBox(PendingQuestion(), QString(), MsgButtons::OkCancel, MsgIcon::Question, window_);
    const bool ok = answer == MsgAnswer::Ok;
    Trace("pending", {{"archive", archive}, {"answer", ok ? "ok" : "cancel"}});
    if (!ok) return false;  // asked again at the next open
    return HandOver(archive);
}

// --- the hand-over -----------------------------------------------------------------------------------

bool CUpdateCheck::HandOver(const QString& filename) {
    RecordFilename(filename);
    return StartUpdater();
}

void CUpdateCheck::RecordFilename(const QString& filename) {
    // The value is the player's own (the updater passes it on): its key is made when missing,
    // since no install step of ours creates it.
    Registry registry;
    if (registry.CreateKey(kRegFilenameKey) != RegistryStatus::Ok) {
        MessageBox(QStringLiteral("Open regist error"), QString(), MsgButtons::Ok, MsgIcon::None, window_);
        return;
    }
    if (registry.SetString(kRegFilenameKey, filename) != RegistryStatus::Ok)
        MessageBox(QStringLiteral("Regist SetValue error"), QString(), MsgButtons::Ok, MsgIcon::None,
                   window_);
}

bool CUpdateCheck::StartUpdater() {
    QString folder = settings_.programFolder;
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    const QString path = folder.isEmpty() ? kUpdaterName : folder + '/' + kUpdaterName;
    const bool started = !folder.isEmpty() && QFileInfo(path).isFile() &&
                         StartDetached(path, {}, QDir::toNativeSeparators(folder));
    Trace("start", {{"updater", path}, {"started", started}});
    if (!started) {
        // Closing now would leave the student with neither the update nor the player.
        updatePending_ = false;
        MessageBox(QStringLiteral("업데이트 프로그램을 실행할 수 없습니다.\r\n\r\n%1").arg(path), QString(),
                   MsgButtons::Ok, MsgIcon::Warning, window_);
        return false;
    }
    // The player closes the way it always does: the memo's question, then the lecture.
    PostWindowMessage(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

void CUpdateCheck::Trace(const QString& state, QJsonObject fields) const {
    if (!hooks_.trace) return;
    fields.insert("state", state);
    hooks_.trace(fields);
}

}  // namespace halvio
