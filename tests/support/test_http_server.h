#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests. Each path is given a behaviour:
// serve a file (Content-Length, Content-Type, byte ranges), refuse with 404, close the
// connection at once, or accept and never answer. Unknown paths get 404. It lives on the thread
// that made it and stops when destroyed.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace halvio::test {

class TestHttpServer : public QObject {
public:
    TestHttpServer();
    ~TestHttpServer() override;

    bool listening() const;
    QUrl url(const QString& path) const;

    void ServeFile(const QString& path, const QString& file, const QByteArray& contentType);
    void Refuse(const QString& path);       // 404 Not Found
    void CloseAtOnce(const QString& path);  // the connection closes without a reply
    void NeverAnswer(const QString& path);  // the request is read and nothing comes back

    int requests() const { return requests_; }

private:
    enum class Kind { File, Refuse, Close, Silent };
    struct Route {
        Kind kind = Kind::Refuse;
        QString file;
        QByteArray contentType;
    };
    void OnReadyRead(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& request);

    QTcpServer* server_ = nullptr;
    QHash<QString, Route> routes_;
    int requests_ = 0;
};

}  // namespace halvio::test
