#include "test_http_server.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace halvio::test {

TestHttpServer::TestHttpServer() : server_(new QTcpServer(this)) {
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

TestHttpServer::~TestHttpServer() { server_->close(); }

bool TestHttpServer::listening() const { return server_->isListening(); }

QUrl TestHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void TestHttpServer::ServeFile(const QString& path, const QString& file, const QByteArray& contentType) {
    routes_[path] = {Kind::File, file, contentType};
}
void TestHttpServer::Refuse(const QString& path) { routes_[path] = {Kind::Refuse, {}, {}}; }
void TestHttpServer::CloseAtOnce(const QString& path) { routes_[path] = {Kind::Close, {}, {}}; }
void TestHttpServer::NeverAnswer(const QString& path) { routes_[path] = {Kind::Silent, {}, {}}; }

void TestHttpServer::OnReadyRead(QTcpSocket* socket) {
    // Requests on one connection are answered in order; the buffer keeps a partial one.
    QByteArray buffer = socket->property("halvioBuffer").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            break;
        }
        const QByteArray request = buffer.left(end);
        buffer.remove(0, end + 4);
        Answer(socket, request);
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
    }
    socket->setProperty("halvioBuffer", buffer);
}

void TestHttpServer::Answer(QTcpSocket* socket, const QByteArray& request) {
    ++requests_;
    const QList<QByteArray> lines = request.split('\n');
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
    QFile file(route.file);
    if (route.kind == Kind::Refuse || !file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray body = file.readAll();
    const qint64 size = body.size();
    qint64 from = 0;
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
    if (method != "HEAD") {
        socket->write(body.mid(from, to - from + 1));
    }
}

}  // namespace halvio::test
