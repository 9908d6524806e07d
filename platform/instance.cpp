/*
 * Lets one process per name hold a lock file and answer short text requests from other processes
 * over a local socket. TryAcquire has to succeed before an InstanceServer is constructed, because
 * the constructor removes whatever socket file it finds. Callers reach the server through
 * HandInstancePath, QueryInstanceTitle and PostInstanceMessage, which block in Request until one
 * answer line arrives or a wait times out. Separately, QuitOnTerminationSignals turns termination
 * signals into a normal quit of the event loop by way of a pipe.
 */
#include "platform/instance.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace halvio {

namespace {

// The user id keeps users apart when the folder is shared, and the 16 hex digits of the hash give
// a short, valid file name whatever characters or length the name has. Both sides must compute the
// same stem, or a client looks for a socket that isn't there.
QString Stem(const QString& name) {
    const QByteArray hash =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return "halvio-" + QString::number(getuid()) + "-" + QString::fromLatin1(hash);
}

QString RuntimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = TempFolder();
    return dir;
}

// Asks the kernel who is at the other end, so nothing the peer sends matters here. A failed query
// counts as another user.
bool PeerIsSameUser(QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

// A request line longer than this is refused (a path is at most a few KiB).
constexpr qint64 kMaxRequestBytes = 256 * 1024;

// One request per connection: "TITLE\n" answers the title; "POST msg w l\n" posts a message;
// "OPEN <base64 of the UTF-8 path>\n" hands over a path. Answers: "OK\n" or "ERR\n".
std::optional<QByteArray> Request(const QString& name, const QByteArray& line, int timeoutMs) {
    // Each wait gets the full timeoutMs: with 500, connecting, writing and one read may together
    // take up to 1500 ms.
    QLocalSocket socket;
    socket.connectToServer(InstanceLock::SocketName(name));
    if (!socket.waitForConnected(timeoutMs)) return std::nullopt;
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs)) return std::nullopt;
    QByteArray answer;
    // The answer may arrive in pieces, so the newline alone marks its end; a connection closed
    // before it yields nullopt.
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return std::nullopt;
        answer += socket.readAll();
    }
    answer.chop(1);
    return answer;
}

// The path of an OPEN request: base64 of UTF-8, which must decode cleanly and hold no NUL.
std::optional<QString> DecodePath(const QByteArray& field) {
    const auto decoded = QByteArray::fromBase64Encoding(field, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.contains('\0')) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The bytes are converted on becoming a QString, so hasError() is meaningful only after this
    // line.
    const QString path = utf8(decoded.decoded);
    if (utf8.hasError()) return std::nullopt;
    return path;
}

}  // namespace

QString InstanceLock::LockPath(const QString& name) { return RuntimeFolder() + "/" + Stem(name) + ".lock"; }
QString InstanceLock::SocketName(const QString& name) { return RuntimeFolder() + "/" + Stem(name) + ".sock"; }

InstanceLock::InstanceLock(const QString& name) : name_(name) {}
InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire() {
    // Replacing lock_ would destroy the QLockFile and release a lock already held.
    if (held_) return true;
    lock_ = std::make_unique<QLockFile>(LockPath(name_));
    lock_->setStaleLockTime(0);  // a lock whose owner died is stale at once (checked by process id)
    held_ = lock_->tryLock(0);
    return held_;
}

InstanceServer::InstanceServer(const QString& name, TitleFn title, PostFn post, QObject* parent)
    : QObject(parent), title_(std::move(title)), post_(std::move(post)), server_(new QLocalServer(this)) {
    const QString socketName = InstanceLock::SocketName(name);
    QLocalServer::removeServer(socketName);  // we hold the lock, so any socket file is stale
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(socketName);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const { return server_->isListening(); }

void InstanceServer::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The deleteLater connection is made only further down, so a refused socket has to be
        // deleted here.
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // readyRead may come with part of a line; the socket then waits for more, unless over
            // 256 KiB is already buffered.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequestBytes).trimmed();
            if (line.startsWith("OPEN ")) {
                const auto path = DecodePath(line.mid(5));
                const bool taken = path && open_ && open_(*path);
                socket->write(taken ? "OK\n" : "ERR\n");
            } else if (line == "TITLE") {
                // A newline ends the answer, so a title "A\nB" goes out as "A B\n".
                socket->write(title_().toUtf8().replace('\n', ' ') + '\n');
            } else if (line.startsWith("POST ")) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() == 4) {
                    // Answered before post_ runs, so a slow handler doesn't use up the sender's
                    // timeout; OK means accepted, not handled.
                    socket->write("OK\n");
                    socket->flush();
                    post_(f[1].toUInt(), static_cast<WPARAM>(f[2].toULongLong()),
                          static_cast<LPARAM>(f[3].toLongLong()));
                } else {
                    socket->write("ERR\n");
                }
            } else {
                socket->write("ERR\n");
            }
            socket->flush();
            // Pending bytes are still written before the socket closes; its disconnected signal
            // then deletes it.
            socket->disconnectFromServer();
        });
    }
}

bool HandInstancePath(const QString& name, const QString& path, int timeoutMs) {
    if (path.isEmpty()) return false;
    // Base64 keeps spaces and newlines in a path from breaking the one-line request.
    const auto answer = Request(name, "OPEN " + path.toUtf8().toBase64() + '\n', timeoutMs);
    return answer && *answer == "OK";
}

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; the notifier below does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void QuitOnTerminationSignals(std::function<void()> close) {
    QCoreApplication* app = QCoreApplication::instance();
    // Only the first successful call takes effect; the close function of a later one is dropped.
    if (!app || g_signalPipe[0] >= 0) return;
    // Non-blocking at both ends: a full pipe can't hang the signal handler, and the draining loop
    // below ends once the pipe is empty.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [close = std::move(close)] {
        char bytes[16];
        // Emptying the pipe stops the notifier from firing again and folds several waiting signals
        // into one close.
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (close) close();
        QCoreApplication::quit();
    });
    // Handlers are installed last, since they write to the pipe as soon as a signal arrives.
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

std::optional<QString> QueryInstanceTitle(const QString& name, int timeoutMs) {
    const auto answer = Request(name, "TITLE\n", timeoutMs);
    if (!answer) return std::nullopt;
    return QString::fromUtf8(*answer);
}

bool PostInstanceMessage(const QString& name, unsigned message, WPARAM wParam, LPARAM lParam, int timeoutMs) {
    // wParam travels unsigned and lParam signed, matching how OnConnection parses them, so an
    // lParam of -1 is sent as "-1".
    const QByteArray line = "POST " + QByteArray::number(message) + ' ' +
                            QByteArray::number(qulonglong(wParam)) + ' ' +
                            QByteArray::number(qlonglong(lParam)) + '\n';
    const auto answer = Request(name, line, timeoutMs);
    return answer && *answer == "OK";
}

}  // namespace halvio
