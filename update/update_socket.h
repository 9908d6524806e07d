#pragma once

// The connection of the update request. It keeps what the server has sent so far and reports
// every received piece and the end of the connection to the check that owns it; the check
// decides after each piece. UI thread only.

#include <QByteArray>
#include <QTcpSocket>

namespace halvio {

class CUpdateSocket;

// What the socket reports to.
class IUpdateSocketOwner {
public:
    virtual ~IUpdateSocketOwner() = default;
    virtual void OnSocketConnected(CUpdateSocket* socket) = 0;
    // piece has already been added to text().
    virtual void OnSocketReceive(CUpdateSocket* socket, const QByteArray& piece) = 0;
    // The server closed the connection (after the last piece has been reported).
    virtual void OnSocketClose(CUpdateSocket* socket) = 0;
    // A failed connect or a receive error; the socket is done.
    virtual void OnSocketError(CUpdateSocket* socket, QAbstractSocket::SocketError error) = 0;
};

class CUpdateSocket : public QTcpSocket {
public:
    // One receive takes at most this much.
    static constexpr qint64 kReceiveBytes = 8192;

    explicit CUpdateSocket(IUpdateSocketOwner* owner, QObject* parent = nullptr);

    qint64 bytesReceived() const { return bytesReceived_; }
    const QByteArray& text() const { return text_; }
    // Ends the connection from this side; nothing more is reported.
    void Close();

private:
    void OnReceive();
    void OnClose();

    IUpdateSocketOwner* owner_;
    qint64 bytesReceived_ = 0;
    QByteArray text_;
    bool closed_ = false;
};

}  // namespace halvio
