/*
 * Answers HTTP requests from a table of routes, driven wholly by socket signals and timers, so the
 * owning thread's event loop must run for anything to be answered. Incoming bytes are gathered per
 * connection and cut into request heads; each head is recorded, its path looked up, and the
 * route's kind decides the reply. Scripted replies go out piece by piece, while files are read
 * afresh for each request and can be served in part. Routes are looked up when a request arrives,
 * so a test may change them between requests.
 */
#include "test_http_server.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace halvio::test {

TestHttpServer::TestHttpServer() : server_(new QTcpServer(this)) {
    // Port 0 lets the system choose a free port, which url() then reads back. A failure shows only
    // in listening().
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// Closing only stops new connections; the open sockets are children of this object and are deleted
// with it.
TestHttpServer::~TestHttpServer() { server_->close(); }

bool TestHttpServer::listening() const { return server_->isListening(); }

QUrl TestHttpServer::url(const QString& path) const {
    // The path follows the port directly and so must begin with a slash. It is filled in last, so
    // a %20 in it is not taken for a placeholder.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void TestHttpServer::ServeFile(const QString& path, const QString& file, const QByteArray& contentType) {
    Route route;
    route.kind = Kind::File;
    route.file = file;
    route.contentType = contentType;
    routes_[path] = route;
}
// A default Route is a refusal, the same value Answer uses for a path that has no route.
void TestHttpServer::Refuse(const QString& path) { routes_[path] = Route{}; }
void TestHttpServer::CloseAtOnce(const QString& path) {
    Route route;
    route.kind = Kind::Close;
    routes_[path] = route;
}
void TestHttpServer::NeverAnswer(const QString& path) {
    Route route;
    route.kind = Kind::Silent;
    routes_[path] = route;
}

void TestHttpServer::ServePieces(const QString& path, QList<Piece> pieces, bool keepOpen) {
    Route route;
    route.kind = Kind::Pieces;
    route.pieces = std::move(pieces);
    route.keepOpen = keepOpen;
    routes_[path] = route;
}

// Builds the whole reply now, as a head piece and body pieces. With 10 bytes, chunkBytes 4 and a
// delay of 50 ms, the pieces hold 4, 4 and 2 bytes and go out at about 0, 50 and 100 ms. An empty
// body leaves just the head. keepOpen stays false, so the close marks the end when no size is
// announced.
void TestHttpServer::ServeBytes(const QString& path, const QByteArray& body, const QByteArray& contentType,
                                BytesOptions options) {
    Route route;
    route.kind = Kind::Bytes;
    route.contentType = contentType;
    route.bytes = options;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n";
    if (options.announceSize) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    route.pieces.append({head, 0});
    const int chunk = options.chunkBytes > 0 ? options.chunkBytes : int(std::max<qsizetype>(1, body.size()));
    for (qsizetype at = 0; at < body.size(); at += chunk)
        route.pieces.append({body.mid(at, chunk), at == 0 ? 0 : options.chunkDelayMs});
    routes_[path] = route;
}

// Sends one piece and calls itself for the next; past the last one it disconnects, which lets
// pending bytes go out first.
void TestHttpServer::WritePieces(QTcpSocket* socket, QList<Piece> pieces, int index, bool keepOpen) {
    if (index >= pieces.size()) {
        if (!keepOpen) socket->disconnectFromHost();
        return;
    }
    // The client may leave during a delay and the socket be deleted, so the delayed step holds a
    // guarded pointer and ends quietly if it is gone or no longer connected.
    QPointer<QTcpSocket> guard(socket);
    auto write = [this, guard, pieces, index, keepOpen] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
        guard->write(pieces[index].bytes);
        guard->flush();
        WritePieces(guard, pieces, index + 1, keepOpen);
    };
    if (pieces[index].delayMs <= 0)
        write();
    else
        QTimer::singleShot(pieces[index].delayMs, this, write);
}

void TestHttpServer::OnReadyRead(QTcpSocket* socket) {
    // Requests on one connection are answered in order; the buffer keeps a partial one.
    QByteArray buffer = socket->property("halvioBuffer").toByteArray() + socket->readAll();
    for (;;) {
        // A request ends at its blank line; only heads are cut out, so requests are expected to
        // carry no body.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            break;
        }
        const QByteArray request = buffer.left(end);
        buffer.remove(0, end + 4);
        Answer(socket, request);
        // The answer may have closed the connection, and then later requests in the buffer are
        // dropped. The pointer is still valid, since deletion waits for the event loop.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
    }
    socket->setProperty("halvioBuffer", buffer);
}

void TestHttpServer::Answer(QTcpSocket* socket, const QByteArray& request) {
    // Counted and recorded before the route is known, so refused and unanswered requests are
    // included.
    ++requests_;
    heads_.append(request);
    const QList<QByteArray> lines = request.split('\n');
    // value() gives an empty array for a missing part, so a malformed request line yields an empty
    // path instead of reading out of bounds.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray method = first.value(0);
    const QString path = QString::fromUtf8(first.value(1)).section(QLatin1Char('?'), 0, 0);
    const auto it = routes_.constFind(path);
    const Route route = it == routes_.constEnd() ? Route{} : *it;
    if (route.kind == Kind::Silent) {
        return;
    }
    if (route.kind == Kind::Close) {
        socket->abort();
        return;
    }
    if (route.kind == Kind::Pieces || route.kind == Kind::Bytes) {
        WritePieces(socket, route.pieces, 0, route.keepOpen);
        return;
    }
    QFile file(route.file);
    if (route.kind == Kind::Refuse || !file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray body = file.readAll();
    const qint64 size = body.size();
    qint64 from = 0;
    // Both ends are inclusive. For 1000 bytes, "200-" gives 200 to 999, "200-5000" is cut to the
    // same, and "-300" means the last 300, 700 to 999. An empty file has to = -1, which makes the
    // length below 0.
    qint64 to = size - 1;
    bool partial = false;
    static const QRegularExpression range(QStringLiteral("^range:\\s*bytes=(\\d*)-(\\d*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const auto& line : lines) {
        const auto m = range.match(QString::fromLatin1(line.trimmed()));
        if (m.hasMatch()) {
            if (!m.captured(1).isEmpty()) {
                from = m.captured(1).toLongLong();
                if (!m.captured(2).isEmpty()) {
                    to = std::min(to, m.captured(2).toLongLong());
                }
            } else if (!m.captured(2).isEmpty()) {
                from = std::max<qint64>(0, size - m.captured(2).toLongLong());
            }
            partial = true;
        }
    }
    // A start at or past the end, or after the range's own end, can't be served: "1000-" of 1000
    // bytes gets 416. The connection stays open for another request.
    if (partial && (from >= size || from > to)) {
        socket->write(QByteArray("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */") +
                      QByteArray::number(size) + "\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    QByteArray head = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    head += "Accept-Ranges: bytes\r\n";
    head += "Content-Length: " + QByteArray::number(to - from + 1) + "\r\n";
    if (partial) {
        head += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                QByteArray::number(size) + "\r\n";
    }
    head += "\r\n";
    socket->write(head);
    // HEAD gets the same head, with the length a GET would have, but no body.
    if (method != "HEAD") {
        socket->write(body.mid(from, to - from + 1));
    }
}

}  // namespace halvio::test
