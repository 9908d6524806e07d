#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests. Each path is given a behaviour:
// serve a file (Content-Length, Content-Type, byte ranges), serve bytes slowly or without a size,
// write raw pieces with delays between them (an answer that is not HTTP, or that stops early),
// refuse with 404, close the connection at once, or accept and never answer. Unknown paths get
// 404. Routes match the path without its query. It lives on the thread that made it and stops
// when destroyed.

#include <QByteArray>
#include <QHash>
#include <QList>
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

    struct Piece {
        QByteArray bytes;
        int delayMs = 0;  // after the request or the previous piece
    };
    // Writes exactly these bytes (no head of its own), then closes unless keepOpen.
    void ServePieces(const QString& path, QList<Piece> pieces, bool keepOpen = false);
    struct BytesOptions {
        bool announceSize = true;  // Content-Length; without it the end is the closed connection
        int chunkBytes = 0;        // 0: all at once
        int chunkDelayMs = 0;      // between chunks
    };
    // 200 OK with body, then the connection closes.
    void ServeBytes(const QString& path, const QByteArray& body, const QByteArray& contentType,
                    BytesOptions options);

    int requests() const { return requests_; }
    // Each request's head as it arrived (request line and headers, without the blank line).
    const QList<QByteArray>& requestHeads() const { return heads_; }

private:
    enum class Kind { File, Refuse, Close, Silent, Pieces, Bytes };
    struct Route {
        Kind kind = Kind::Refuse;
        QString file;
        QByteArray contentType;
        QList<Piece> pieces;
        bool keepOpen = false;
        BytesOptions bytes;
    };
    void OnReadyRead(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& request);
    // Writes pieces[index...] one after the other with their delays, then closes unless keepOpen.
    void WritePieces(QTcpSocket* socket, QList<Piece> pieces, int index, bool keepOpen);

    QTcpServer* server_ = nullptr;
    QHash<QString, Route> routes_;
    int requests_ = 0;
    QList<QByteArray> heads_;
};

}  // namespace halvio::test
